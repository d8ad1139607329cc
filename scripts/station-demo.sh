#!/usr/bin/env bash
# The production station in one command: installs what is missing, builds quorvane-cli and the
# simulated terminal (no Qt needed), starts a station on a temporary folder that stands in for
# /dev/serial/by-id, then plugs N simulated terminals in one by one (default 4; one of them still
# booting, one never ready, to show the ready wait and a failure) as a worker on a line would. Each
# gets the line's profile and an address of its own; the journal (station.db) and a CSV report
# (station.csv) are left in the current folder. Usage: station-demo.sh [N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-4}
# shellcheck source=scripts/cli-demo-setup.sh
source "$root/scripts/cli-demo-setup.sh" station quorvane-station

byid="$run/serial/by-id"
mkdir -p "$run/serial"
"$out/cli/quorvane-cli" station "$run/line.toml" --addresses 00001000-00001FFF --journal station.db \
    --watch "$byid" --report station.csv --ready-wait 5000 --once "$count" &
station=$!

for i in $(seq "$count"); do
    options=()
    if [ "$i" -eq 2 ]; then options+=(--ready-after 2000); fi
    if [ "$i" -eq 3 ]; then options+=(--not-ready); fi
    "$out/sim/quorvane-sim" "${options[@]}" --path-file "$run/device$i" --exit-with $$ >/dev/null 2>"$run/sim$i.log" &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$run/device$i" ] && break; sleep 0.05; done
    sleep 1
    mkdir -p "$byid"
    # udev makes each link under a temporary name and renames it into place.
    ln -s "$(cat "$run/device$i")" "$byid/.tmp-$i"
    mv "$byid/.tmp-$i" "$byid/usb-Quorvane_Demo_SN$(printf '%04d' "$i")-if00-port0"
    echo "plugged in terminal $i"
done

set +e
wait "$station"
code=$?
set -e
echo
echo "exit code $code (the highest of the terminals); journal: $PWD/station.db, report: $PWD/station.csv"
"$out/cli/quorvane-cli" journal station.db
