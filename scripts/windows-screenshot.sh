#!/usr/bin/env bash
# Retakes the README's picture of the Windows console (docs/windows-main-window.png, or the path
# given): the release build of scripts/build-windows.sh under Wine on a virtual display, in a
# prefix of its own (build/windows-release/wine-prefix) whose Chinese fonts are replaced by an
# installed CJK font, as the test prefix's are (tests/wine/run_under_wine.sh --prepare).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
caption="Quorvane V1.0"

if [ "${1:-}" = "--on-display" ]; then
    exe=$2
    shot=$3
    "$root/tests/wine/run_under_wine.sh" "$exe" &
    console=$!
    window=""
    for _ in $(seq 1 900); do
        window=$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | head -n 1 || true)
        if [ -n "$window" ] || ! kill -0 "$console" 2>/dev/null; then
            break
        fi
        sleep 0.1
    done
    status=0
    if [ -n "$window" ]; then
        # Let the controls paint.
        sleep 2
        import -window "$window" "$shot" || status=1
    else
        echo "The console's window did not appear." >&2
        status=1
    fi
    "${QUORVANE_WINESERVER:-/usr/lib/wine/wineserver64}" -k || true
    wait "$console" || true
    exit "$status"
fi

"$root/scripts/deps.sh" windows-shot
"$root/scripts/build-windows.sh" >/dev/null
export WINEPREFIX="$root/build/windows-release/wine-prefix"
"$root/tests/wine/run_under_wine.sh" --prepare
shot=$(realpath -m "${1:-$root/docs/windows-main-window.png}")
xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --on-display "$root/build/windows/quorvane.exe" "$shot"
echo "$shot"
