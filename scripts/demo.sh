#!/usr/bin/env bash
# The one-command demo: installs what is missing, builds the console and the simulated terminal,
# starts the simulator, maps COM1 to it and opens the console. Closing the console stops the
# simulator. Without a display the console runs on a virtual one (Xvfb) through a scripted
# open, connect and read, and leaves a screenshot of its main window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" demo

out="$root/build/release"
headless=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    headless=1
fi
targets=(quorvane quorvane-sim)
if ((headless)); then
    targets+=(quorvane-demo-shot)
fi

echo "Building ${targets[*]} in $out"
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" --target "${targets[@]}"

run=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-demo.XXXXXX")
sim_pid=""
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$run"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The simulator also ends by itself when this script does (--exit-with), should the trap not run.
"$out/sim/quorvane-sim" --path-file "$run/device" --exit-with $$ >/dev/null 2>"$run/sim.log" &
sim_pid=$!
for _ in $(seq 100); do
    if [ -s "$run/device" ] || ! kill -0 "$sim_pid" 2>/dev/null; then
        break
    fi
    sleep 0.05
done
if [ ! -s "$run/device" ]; then
    echo "The simulated terminal did not start:" >&2
    cat "$run/sim.log" >&2
    exit 1
fi
QUORVANE_COM1=$(cat "$run/device")
export QUORVANE_COM1
echo "Simulated terminal on $QUORVANE_COM1, mapped to COM1: ready, configuration mode, paced at 4800 baud."

if ((!headless)); then
    echo "Opening the console. Choose COM1, press 打开串口 and then 连接设备; close the console to end the demo."
    "$out/app/quorvane"
    exit 0
fi

shot="$out/demo-screenshot.png"
rm -f "$shot"
echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): running the console on a virtual display"
echo "(Xvfb) through a scripted session instead."
# A root shell without a session has no runtime directory; Qt wants one.
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$run}"
status=0
if ! xvfb-run -a -s "-screen 0 1280x1024x24" "$out/tests/e2e/quorvane-demo-shot" "$shot"; then
    status=1
    echo "The scripted session did not complete. The simulated terminal said:" >&2
    cat "$run/sim.log" >&2
fi
if [ -s "$shot" ]; then
    echo "Screenshot of the main window: $shot"
fi
exit "$status"
