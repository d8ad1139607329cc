# shellcheck shell=bash
# Sourced by batch-demo.sh and station-demo.sh once they have set root: installs what is missing
# (deps.sh with the first argument), builds quorvane-cli and quorvane-sim without Qt in $out,
# makes a temporary folder $run (named after the second argument) that goes when the demo ends,
# with every simulator whose pid the demo adds to pids, and writes the line's profile to
# $run/line.toml.
# shellcheck disable=SC2154 # root: set by the demo that sources this
"$root/scripts/deps.sh" "$1"

out="$root/build/cli"
echo "Building quorvane-cli and quorvane-sim in $out"
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_BUILD_UI=OFF \
    -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$out" --target quorvane-cli quorvane-sim

run=$(mktemp -d "${TMPDIR:-/tmp}/$2.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$run"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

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
