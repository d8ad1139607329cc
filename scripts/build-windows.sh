#!/usr/bin/env bash
# Cross-builds the Windows console with MinGW-w64: build/windows/quorvane.exe, and
# build/windows/quorvane-cli.exe where the batch tool is part of the tree. Both are linked
# statically: nothing but the .exe has to ship. The release build lives in build/windows-release
# (build/windows is the test pass's, scripts/windows-test.sh). Extra arguments go to the CMake
# configuration.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/windows-release"
dest="$root/build/windows"
"$root/scripts/deps.sh" windows
# SQLite and libpq for Windows, built once per version (scripts/mingw-deps.sh).
mingw_deps=$("$root/scripts/mingw-deps.sh")

cmake -S "$root" -B "$out" -G Ninja --toolchain "$root/cmake/mingw-w64-x86_64-posix.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCH=OFF \
    -DQUORVANE_MINGW_DEPS="$mingw_deps" -DQUORVANE_WIN32_STATION=ON "$@" >/dev/null

targets=(quorvane)
if cmake --build "$out" --target help | grep -q '^quorvane-cli:'; then
    targets+=(quorvane-cli)
fi
cmake --build "$out" -j2 --target "${targets[@]}"

# The system's own DLLs are all a program may import (secur32: libpq's SSPI authentication).
allowed='^(kernel32|user32|gdi32|comctl32|comdlg32|advapi32|shell32|ws2_32|secur32|msvcrt|setupapi|ole32)\.dll$'
for target in "${targets[@]}"; do
    exe=$(find "$out" -path "$out/header-only" -prune -o -name "$target.exe" -print | head -n 1)
    for dll in $(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ { print tolower($3) }'); do
        if ! [[ $dll =~ $allowed ]]; then
            echo "$target.exe imports $dll, which Windows does not ship" >&2
            exit 1
        fi
    done
    mkdir -p "$dest"
    cp "$exe" "$dest/$target.exe"
    echo "$dest/$target.exe"
done
