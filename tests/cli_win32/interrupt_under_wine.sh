#!/usr/bin/env bash
# Ctrl+C during `apply` on the Windows build: Wine turns SIGINT into the console's Ctrl+C event for
# the program, which is how a test without a console can press it. Three terminals one at a time,
# the key pressed while the first is at work: the terminals not started yet are reported as
# interrupted and the tool exits with 130. Pressed once, the first terminal finishes its exchange;
# pressed twice, while the first waits for a network read the terminal never answers, its wait is
# abandoned at once and it is reported as interrupted at its step.
#   interrupt_under_wine.sh PTY_PEER SIMULATOR WINE_RUNNER QUORVANE_CLI_EXE 1|2
set -euo pipefail
peer=$1 simulator=$2 runner=$3 cli=$4 presses=$5

dir=$(mktemp -d "${TMPDIR:-/tmp}/qv-cli-interrupt.XXXXXX")
peer_pid=
cleanup() {
    if [ -n "$peer_pid" ]; then
        kill "$peer_pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

printf 'format = 1\n[running.humidity]\nupper = 73.0\n' >"$dir/p.toml"
sim_args=() timeout=10000 awaited=' tx '
if [ "$presses" -eq 2 ]; then
    sim_args=(--sim-arg --fault --sim-arg silent:read-net) timeout=60000 awaited=' tx 14 read-net '
fi
# One simulated line under three names: the tool refuses the same port given twice.
QUORVANE_COM1_ALIASES="COM2 COM3" \
    "$peer" --sim "$simulator" "${sim_args[@]}" -- "$runner" "$cli" apply "$(windows_path "$dir/p.toml")" \
    COM1 COM2 COM3 --jobs 1 --quiet --timeout "$timeout" --report "$(windows_path "$dir/r.csv")" \
    --trace "$(windows_path "$dir/t.txt")" >"$dir/out" 2>&1 &
peer_pid=$!

# The first terminal's frames in the trace (pressed twice: its network read): the tool is running
# and handles Ctrl+C by now.
for _ in $(seq 1200); do
    grep -qF -- "$awaited" "$dir/t.txt" 2>/dev/null && break
    sleep 0.1
done
if ! grep -qF -- "$awaited" "$dir/t.txt" 2>/dev/null; then
    echo "no trace from the first terminal within 120 s" >&2
    cat "$dir/out" >&2
    exit 1
fi
# The tool is the Wine process the runner started: its child whose command line names it.
runner_pid=$(pgrep -P "$peer_pid" -f run_under_wine) || { echo "the Wine runner is not running" >&2; exit 1; }
tool_pid=$(pgrep -P "$runner_pid" -f quorvane-cli) || { echo "quorvane-cli is not running" >&2; exit 1; }
kill -INT "$tool_pid"
if [ "$presses" -eq 2 ]; then
    sleep 0.2
    kill -INT "$tool_pid"
fi

status=0
wait "$peer_pid" || status=$?
peer_pid=
cat "$dir/out"
echo "exit code: $status"
[ "$status" -eq 130 ] || { echo "expected exit code 130" >&2; exit 1; }
cat "$dir/r.csv"
rows=$(tail -n +2 "$dir/r.csv")
[ "$(printf '%s\n' "$rows" | wc -l)" -eq 3 ] || { echo "expected a row per terminal" >&2; exit 1; }
# The third terminal never started; the first ran when the key came. The step each reached is in
# the summary on standard output (the report's columns are fixed).
summary=$(grep -aE '^COM[123]  ' "$dir/out" | tr -d '\r')
[ "$(printf '%s\n' "$summary" | wc -l)" -eq 3 ] || { echo "expected a summary line per terminal" >&2; exit 1; }
printf '%s\n' "$rows" | sed -n 3p | grep -q ',interrupted,130,,,' &&
    printf '%s\n' "$summary" | sed -n 3p | grep -q '  interrupted  130  at waiting' ||
    { echo "the last terminal should be reported as interrupted before it started" >&2; exit 1; }
first=$(printf '%s\n' "$rows" | sed -n 1p)
if [ "$presses" -eq 2 ]; then
    # Ended at its step, which is never "waiting" (it had started) nor "done".
    printf '%s\n' "$first" | grep -q ',interrupted,130,' &&
        printf '%s\n' "$summary" | sed -n 1p | grep -Eq '  interrupted  130  at [a-z-]+' &&
        ! printf '%s\n' "$summary" | sed -n 1p | grep -Eq ' at (waiting|done)' ||
        { echo "the first terminal should have been ended by the second Ctrl+C" >&2; exit 1; }
else
    printf '%s\n' "$first" | grep -Eq ',(verified|interrupted),' ||
        { echo "the first terminal should have finished its exchange or been interrupted" >&2; exit 1; }
fi
