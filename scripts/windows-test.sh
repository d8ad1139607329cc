#!/usr/bin/env bash
# The Windows pass: cross-builds the console (its window layer on Win32) and the tests with
# MinGW-w64 (cmake/mingw-w64-x86_64-posix.cmake) in build/windows and runs the tests under Wine,
# the Win32 serial backend against a pseudo-terminal and the windows on a virtual display; then
# the installer made from that build (scripts/msi-test.sh). Wine missing is a failure, not a skip.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" windows
# SQLite and libpq for Windows, built once per version (scripts/mingw-deps.sh).
mingw_deps=$("$root/scripts/mingw-deps.sh")

out="$root/build/windows"
cmake -S "$root" -B "$out" -G Ninja --toolchain "$root/cmake/mingw-w64-x86_64-posix.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_BUILD_BENCH=OFF -DQUORVANE_MINGW_DEPS="$mingw_deps" -DQUORVANE_WIN32_STATION=ON >/dev/null
cmake --build "$out"
CTEST_OUTPUT_ON_FAILURE=1 ctest --test-dir "$out" --timeout 600
"$root/scripts/msi-test.sh"
