#!/usr/bin/env bash
# Runs a Windows test program under Wine, in the prefix named by WINEPREFIX.
#   run_under_wine.sh --prepare          make the prefix unless it is there already, with the
#                                        Chinese fonts replaced by an installed CJK font and the
#                                        windows framed by Wine (no window manager runs)
#   run_under_wine.sh PROGRAM [ARGS...]  run PROGRAM; with QUORVANE_COM1 set (qv-pty-peer sets it),
#                                        COM1 is mapped to that device first
# Wine missing is a failure: these tests are the only run the Windows code gets.
set -euo pipefail

wine=${QUORVANE_WINE:-/usr/lib/wine/wine64}
wineserver=${QUORVANE_WINESERVER:-/usr/lib/wine/wineserver64}
if [ ! -x "$wine" ] || [ ! -x "$wineserver" ]; then
    echo "Wine is not installed ($wine): install wine64 (bash scripts/deps.sh windows)." >&2
    exit 1
fi
: "${WINEPREFIX:?WINEPREFIX names the Wine prefix to use}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

# Wine's own output goes to a file: through a pipe, every run would wait about 3 s for the
# wineserver that Wine started to exit.
log=$(mktemp "${TMPDIR:-/tmp}/qv-wine.XXXXXX")
trap 'rm -f "$log"' EXIT

# The dialogs' font and the UI fonts, which a fresh prefix lacks, drawn with a CJK font of the
# system (fonts-wqy-microhei), so that Chinese text shows instead of boxes.
cjk_font="WenQuanYi Micro Hei"
replaced_fonts=("宋体" "SimSun" "新宋体" "NSimSun" "微软雅黑" "Microsoft YaHei" "MS Shell Dlg" "MS Shell Dlg 2")

if [ "${1:-}" = "--prepare" ]; then
    if [ ! -f "$WINEPREFIX/.quorvane-ready" ]; then
        rm -rf "$WINEPREFIX"
        if ! "$wine" wineboot -i </dev/null >"$log" 2>&1; then
            cat "$log" >&2
            exit 1
        fi
        "$wineserver" -w
        touch "$WINEPREFIX/.quorvane-ready"
        echo "Wine prefix ready: $WINEPREFIX"
    fi
    # Also for a prefix made before these settings.
    if [ ! -f "$WINEPREFIX/.quorvane-settings" ]; then
        settings=()
        for face in "${replaced_fonts[@]}"; do
            settings+=("HKCU\Software\Wine\Fonts\Replacements|$face|$cjk_font")
        done
        # No window manager runs on the virtual display: Wine frames its windows itself, and does
        # not wait two seconds for a window manager to take each closed window away.
        settings+=("HKCU\Software\Wine\X11 Driver|Managed|N")
        for setting in "${settings[@]}"; do
            IFS='|' read -r key name value <<<"$setting"
            if ! "$wine" reg add "$key" /v "$name" /t REG_SZ /d "$value" /f </dev/null >"$log" 2>&1; then
                cat "$log" >&2
                exit 1
            fi
        done
        "$wineserver" -w
        touch "$WINEPREFIX/.quorvane-settings"
        echo "Chinese fonts replaced by $cjk_font, windows framed by Wine in $WINEPREFIX"
    fi
    exit 0
fi

if [ $# -eq 0 ]; then
    echo "usage: $0 --prepare | PROGRAM [ARGS...]" >&2
    exit 2
fi

if [ -n "${QUORVANE_COM1:-}" ]; then
    # QUORVANE_COM1_ALIASES ("COM2 COM3"): more names for the same line, so that a test can give a
    # batch several ports, which the tool takes one after another.
    for name in COM1 ${QUORVANE_COM1_ALIASES:-}; do
        if ! "$wine" reg add 'HKLM\Software\Wine\Ports' /v "$name" /t REG_SZ /d "$QUORVANE_COM1" /f \
            </dev/null >"$log" 2>&1; then
            cat "$log" >&2
            exit 1
        fi
        echo "$name -> $QUORVANE_COM1"
    done
    # The next session rebuilds dosdevices/com1 from the registry.
    "$wineserver" -k || true
    "$wineserver" -w
fi

status=0
"$wine" "$@" </dev/null >"$log" 2>&1 || status=$?
tr -d '\r' <"$log"
exit "$status"
