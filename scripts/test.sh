#!/usr/bin/env bash
# Builds everything and runs the whole test suite three ways: a normal build, a build under
# AddressSanitizer + UndefinedBehaviorSanitizer, and the threaded modules under ThreadSanitizer;
# then the Debian package (installed, run and purged) and the Windows cross build under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" test

out="$root/build"
export CTEST_OUTPUT_ON_FAILURE=1

step() { printf '\n=== %s\n' "$*"; }

step "build and test"
cmake -S "$root" -B "$out/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out/release"
ctest --test-dir "$out/release" --timeout 600

step "AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$out/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=address,undefined \
    -DQUORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$out/asan"
ctest --test-dir "$out/asan" --timeout 900

step "ThreadSanitizer: serial, link, window layer, main window"
cmake -S "$root" -B "$out/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=thread \
    -DQUORVANE_BUILD_BENCH=OFF -DQUORVANE_TEST_MODULES="window;serial;link;win;main_window" >/dev/null
cmake --build "$out/tsan"
ctest --test-dir "$out/tsan" --timeout 900

step "Debian package: build, install with apt, run from /usr/bin, purge"
bash "$root/scripts/package.sh"
bash "$root/scripts/package-check.sh"

step "Windows: MinGW-w64 cross build, tests under Wine"
bash "$root/scripts/windows-test.sh"
