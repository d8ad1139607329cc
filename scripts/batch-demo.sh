#!/usr/bin/env bash
# The batch tool in one command: installs what is missing, builds quorvane-cli and the simulated
# terminal (no Qt needed), starts N simulated terminals (default 4; one of them not ready, to show
# a failure), applies an example profile to all of them at once and leaves a JSON and a CSV report
# in the current folder. Usage: batch-demo.sh [N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-4}
# shellcheck source=scripts/cli-demo-setup.sh
source "$root/scripts/cli-demo-setup.sh" build quorvane-batch

ports=()
for i in $(seq "$count"); do
    options=()
    if [ "$i" -eq 2 ]; then options+=(--not-ready); fi
    "$out/sim/quorvane-sim" "${options[@]}" --path-file "$run/device$i" --exit-with $$ >/dev/null 2>"$run/sim$i.log" &
    pids+=($!)
done
for i in $(seq "$count"); do
    for _ in $(seq 100); do [ -s "$run/device$i" ] && break; sleep 0.05; done
    ports+=("$(cat "$run/device$i")")
done

set +e
"$out/cli/quorvane-cli" apply "$run/line.toml" "${ports[@]}" --report batch.json --report batch.csv
code=$?
set -e
echo
echo "exit code $code (the highest of the terminals); reports: $PWD/batch.json and $PWD/batch.csv"
cat batch.csv
