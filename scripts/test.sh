#!/usr/bin/env bash
# Builds everything and runs the whole test suite three ways: a normal build, a build under
# AddressSanitizer + UndefinedBehaviorSanitizer, and the threaded modules under ThreadSanitizer.
# The normal build also runs the fault, batch and station soaks (about 4 minutes), while the Windows cross
# build is tested under Wine beside them (a machine's first run also builds SQLite and libpq for it,
# about 7 minutes more, scripts/mingw-deps.sh); then the fuzz targets run (45 s, side by side), and the
# Debian package is made from the normal build, checked, installed, run and purged. Every build
# compiles through ccache (see CMakeLists.txt), its sources in batches (cmake/batches.cmake); the
# end prints each stage's time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build"
export CTEST_OUTPUT_ON_FAILURE=1
# Most tests wait on paced lines and timers rather than compute, so twice as many run as there are
# cores; the soak and the Windows pass, both mostly waiting, run side by side.
jobs=$(($(nproc) * 2))

# Stage names and their seconds, for the table at the end; printed on failure too.
stage_names=()
stage_seconds=()
stage_start=$SECONDS
cache_before=""
windows_pid=""
close_stage() {
    if ((${#stage_names[@]} > ${#stage_seconds[@]})); then
        stage_seconds+=($((SECONDS - stage_start)))
    fi
}
step() {
    close_stage
    stage_names+=("$1")
    stage_start=$SECONDS
    printf '\n=== %s\n' "$1"
}
clock() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }
# Compiles served from the cache and compiles run, this run only.
cache_counts() {
    ccache --print-stats 2>/dev/null |
        awk -F'\t' '$1 ~ /^(direct|preprocessed)_cache_hit$/ { hit += $2 } $1 == "cache_miss" { miss = $2 }
                    END { print hit + 0, miss + 0 }'
}
print_times() {
    local status=$? i
    close_stage
    if [ -n "$windows_pid" ]; then
        kill -- "-$windows_pid" 2>/dev/null || true
    fi
    printf '\n=== Times%s\n' "$( ((status == 0)) || echo " (stopped by a failure)")"
    for i in "${!stage_names[@]}"; do
        printf '%-58s %8s\n' "${stage_names[$i]}" "$(clock "${stage_seconds[$i]}")"
    done
    printf '%-58s %8s\n' "total (side-by-side stages counted once)" "$(clock "$SECONDS")"
    if [ -n "$cache_before" ]; then
        read -r hit0 miss0 <<<"$cache_before"
        read -r hit1 miss1 <<<"$(cache_counts)"
        printf 'ccache: %d compiles from the cache, %d compiled\n' $((hit1 - hit0)) $((miss1 - miss0))
    fi
}
trap print_times EXIT

step "dependencies"
"$root/scripts/deps.sh" test
if command -v ccache >/dev/null; then cache_before=$(cache_counts); fi

step "build and test"
# The options are given in full: scripts/package.sh may have configured this folder without tests.
cmake -S "$root" -B "$out/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_BUILD_TESTS=ON \
    -DQUORVANE_BUILD_BENCH=ON >/dev/null
cmake --build "$out/release"
ctest --test-dir "$out/release" --timeout 600 -LE soak -j "$jobs"

step "fault, batch and station soaks, beside the Windows pass"
# The Windows pass in a process group of its own, so that a failure here can stop all of it.
mkdir -p "$out"
windows_log="$out/windows-pass.log"
windows_start=$SECONDS
setsid bash "$root/scripts/windows-test.sh" >"$windows_log" 2>&1 &
windows_pid=$!
ctest --test-dir "$out/release" -L soak --verbose -j 2

step "Windows: MinGW-w64 cross build, tests under Wine (beside the soaks)"
windows_status=0
wait "$windows_pid" || windows_status=$?
windows_pid=""
cat "$windows_log"
stage_start=$windows_start
if ((windows_status != 0)); then
    echo "The Windows pass failed (exit $windows_status); its output is above and in $windows_log." >&2
    exit "$windows_status"
fi

step "AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$out/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=address,undefined \
    -DQUORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$out/asan"
ctest --test-dir "$out/asan" --timeout 900 -j "$jobs"

step "ThreadSanitizer: serial, link, console, window layer, main window, batch tool, journal, station"
cmake -S "$root" -B "$out/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=thread \
    -DQUORVANE_BUILD_BENCH=OFF \
    -DQUORVANE_TEST_MODULES="headless_window;serial;link;console;window_layer;main_window_scripted;cli;journal;station" \
    >/dev/null
cmake --build "$out/tsan"
ctest --test-dir "$out/tsan" --timeout 900 -j "$jobs"

step "fuzzing"
"$root/scripts/fuzz.sh" 45

step "Debian package: from the release build, lintian, install with apt, run, purge"
bash "$root/scripts/package.sh"
bash "$root/scripts/package-check.sh"
