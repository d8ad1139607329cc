#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# them side by side for a bounded time, each from its seed corpus under fuzz/corpus/. Any finding
# fails the run and leaves its input in build/fuzz/artifacts/; turn it into a regression test in
# the normal suite.
# Usage: fuzz.sh [SECONDS]   seconds per target (default 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [SECONDS]  (seconds per target, a whole number from 1)" >&2
    exit 2
fi
"$root/scripts/deps.sh" test

out="$root/build/fuzz"
targets=(receive params form_text profile address_table)
# Only the libraries the targets need: no Qt, no tests, no benchmarks.
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DQUORVANE_BUILD_FUZZ=ON -DQUORVANE_BUILD_UI=OFF -DQUORVANE_BUILD_TESTS=OFF \
    -DQUORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$out" -j2 --target "${targets[@]/#/fuzz_}"

mkdir -p "$out/artifacts"
# The targets run side by side, each for the whole time.
printf '\n=== fuzz_%s for %s s, side by side\n' "$(IFS=,; echo "${targets[*]}")" "$seconds"
pids=()
for target in "${targets[@]}"; do
    # New inputs go to the scratch corpus in the build folder; the seeds in the repo stay as they are.
    work="$out/corpus/$target"
    mkdir -p "$work"
    "$out/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$out/artifacts/${target}-" \
        "$work" "$root/fuzz/corpus/$target" >"$out/$target.log" 2>&1 &
    pids+=($!)
done
status=0
summary=()
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    log="$out/$target.log"
    if wait "${pids[$i]}"; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        summary+=("fuzz_$target: ${runs:-?} executions, no finding")
    else
        status=1
        grep -E 'ERROR|check failed|SUMMARY|Test unit written' "$log" >&2 || tail -n 30 "$log" >&2
        summary+=("fuzz_$target: FINDING (see $log)")
    fi
done
printf '\n'
printf '%s\n' "${summary[@]}"
exit "$status"
