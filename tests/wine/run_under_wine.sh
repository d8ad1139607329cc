#!/usr/bin/env bash
# Runs a Windows test program under Wine, in the prefix named by WINEPREFIX.
#   run_under_wine.sh --prepare          make the prefix unless it is there already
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

if [ "${1:-}" = "--prepare" ]; then
    if [ -f "$WINEPREFIX/.quorvane-ready" ]; then
        exit 0
    fi
    rm -rf "$WINEPREFIX"
    if ! "$wine" wineboot -i </dev/null >"$log" 2>&1; then
        cat "$log" >&2
        exit 1
    fi
    "$wineserver" -w
    touch "$WINEPREFIX/.quorvane-ready"
    echo "Wine prefix ready: $WINEPREFIX"
    exit 0
fi

if [ $# -eq 0 ]; then
    echo "usage: $0 --prepare | PROGRAM [ARGS...]" >&2
    exit 2
fi

if [ -n "${QUORVANE_COM1:-}" ]; then
    if ! "$wine" reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$QUORVANE_COM1" /f \
        </dev/null >"$log" 2>&1; then
        cat "$log" >&2
        exit 1
    fi
    # The next session rebuilds dosdevices/com1 from the registry.
    "$wineserver" -k || true
    "$wineserver" -w
    echo "COM1 -> $QUORVANE_COM1"
fi

status=0
"$wine" "$@" </dev/null >"$log" 2>&1 || status=$?
tr -d '\r' <"$log"
exit "$status"
