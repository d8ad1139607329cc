#!/usr/bin/env bash
# Runs the Win32 window layer's tests (win32_tests.exe) under Wine on a virtual display, with COM1
# mapped to a pseudo-terminal that quorvane-sim serves on the Linux side.
# Usage: test-windows-ui.sh WIN32_TESTS_EXE QUORVANE_SIM [gtest arguments]
# The Wine prefix is made once in the folder of the .exe and reused; a stale one is rebuilt by
# deleting that folder.
set -euo pipefail
exe=$(realpath "$1")
sim=$(realpath "$2")
shift 2

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
export WINEPREFIX="$(dirname "$exe")/wine-prefix"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d)
sim_pid=""
cleanup() {
    if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; fi
    "$wineserver" -k >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot -i >/dev/null 2>&1
    # SimSun is not there: its Chinese texts are drawn with a CJK font of the host.
    for face in 宋体 SimSun; do
        "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ \
            /d "WenQuanYi Micro Hei" /f >/dev/null 2>&1
    done
fi

"$sim" --path-file "$work/device" >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do
    [ -s "$work/device" ] && break
    sleep 0.1
done
if [ ! -s "$work/device" ]; then
    echo "quorvane-sim did not start:" >&2
    cat "$work/sim.log" >&2
    exit 1
fi
"$wine" reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$(cat "$work/device")" /f >/dev/null 2>&1
# The next Wine session maps COM1 anew.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -p >/dev/null 2>&1

status=0
QUORVANE_SIM_ON_COM1=1 xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$wine" "$exe" "$@" >"$work/out.txt" 2>&1 || status=$?
cat "$work/out.txt"
if [ "$status" -ne 0 ]; then
    echo "quorvane-sim said:" >&2
    cat "$work/sim.log" >&2
fi
exit "$status"
