#!/usr/bin/env bash
# The batch tool in one command: installs what is missing, builds quorvane-cli and the simulated
# terminal (no Qt needed), starts N simulated terminals (default 4; one of them not ready, to show
# a failure), applies an example profile to all of them at once and leaves a JSON and a CSV report
# in the current folder. Usage: batch-demo.sh [N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-4}
"$root/scripts/deps.sh" build

out="$root/build/cli"
echo "Building quorvane-cli and quorvane-sim in $out"
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_BUILD_UI=OFF \
    -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$out" --target quorvane-cli quorvane-sim

run=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-batch.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$run"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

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

cat >"$run/line.toml" <<'TOML'
# Quorvane terminal profile
format = 1

[network]
target_host = "iot.example.cn"
target_port = "8080"
ssid = "实验室WiFi"
ip_mode = "dhcp"

[running.temperature]
upper = 25.5
lower = -0.5
TOML

set +e
"$out/cli/quorvane-cli" apply "$run/line.toml" "${ports[@]}" --report batch.json --report batch.csv
code=$?
set -e
echo
echo "exit code $code (the highest of the terminals); reports: $PWD/batch.json and $PWD/batch.csv"
cat batch.csv
