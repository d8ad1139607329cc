#!/usr/bin/env bash
# Retakes the picture of the Windows console that the README and docs/ show
# (docs/windows-main-window.png, or the path given): the installer of scripts/package-windows.sh
# installed under Wine, and the console started as its Start-menu shortcut starts it, on a virtual
# display, in a fresh prefix of its own (build/windows/screenshot-prefix) whose Chinese fonts are
# replaced by an installed CJK font, as the test prefix's are (tests/wine/run_under_wine.sh
# --prepare).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
caption="Quorvane V1.0"

if [ "${1:-}" = "--on-display" ]; then
    target=$2
    shot=$3
    "$root/tests/wine/run_under_wine.sh" "$target" &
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
msi=$("$root/scripts/package-windows.sh" | tail -n 1)
export WINEPREFIX="$root/build/windows/screenshot-prefix"
rm -rf "$WINEPREFIX"
"$root/tests/wine/run_under_wine.sh" --prepare
# No menu entries on the host for the shortcut Wine installs.
WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" \
    "${QUORVANE_WINE:-/usr/lib/wine/wine64}" msiexec /i "Z:${msi//\//\\}" /qn </dev/null >/dev/null 2>&1
"${QUORVANE_WINESERVER:-/usr/lib/wine/wineserver64}" -w
shortcut=$(find "$WINEPREFIX/drive_c" -name "Quorvane 配置工具.lnk" -print -quit)
if [ -z "$shortcut" ]; then
    echo "Installing $msi made no Start-menu shortcut." >&2
    exit 1
fi
# The program the shortcut starts: the link holds its path as text (Wine's "start" returns at once
# for a link, which would leave nothing to wait for).
target=$(LC_ALL=C grep -a -o -m 1 'C:\\[ -~]*\.exe' "$shortcut" | head -n 1)
if [ -z "$target" ]; then
    echo "The shortcut $shortcut names no program." >&2
    exit 1
fi
shot=$(realpath -m "${1:-$root/docs/windows-main-window.png}")
xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --on-display "$target" "$shot"
echo "$shot"
