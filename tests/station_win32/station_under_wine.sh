#!/usr/bin/env bash
# quorvane-cli.exe station under Wine, against simulated terminals that appear as a serial driver
# makes a port appear: a link in the prefix's dosdevices folder (com5 -> the simulator's pty) makes
# \\.\COM5 openable, and a value in SERIALCOMM announces it. Judged by what the simulators stored
# and by the journal read with Linux's sqlite3, never by the station's own report.
#   station_under_wine.sh SIMULATOR QUORVANE_CLI_EXE four|second|gone
#   station_under_wine.sh SIMULATOR QUORVANE_CLI_EXE shared LINUX_QUORVANE_CLI   (in with_pg_server.sh)
#   four:   four terminals appear one by one (--once 4): four distinct addresses of the range, each
#           held with the profile, and four verified in the journal.
#   second: a second station on the same journal is refused (exit 2) while the first goes on and
#           configures the terminal that appears next.
#   shared: a Windows station and a Linux station on one PostgreSQL journal and one range of twelve,
#           six terminals each at the same time: twelve distinct addresses, the whole range. Exit 77
#           (skipped) without a server.
#   gone:   a terminal whose COM name goes away after its running-set download left (unanswered)
#           keeps its address and is named; one that goes away while still booting gets none.
set -euo pipefail
simulator=$1 cli=$2 scenario=$3 linux_cli=${4:-}
wine=${QUORVANE_WINE:-/usr/lib/wine/wine64}
wineserver=${QUORVANE_WINESERVER:-/usr/lib/wine/wineserver64}
: "${WINEPREFIX:?WINEPREFIX names the Wine prefix to use (the wine_prefix test makes it)}"
# Run by Wine itself, not by the runner, which holds a program's output until it ends: the
# station's lines are read while it runs. Its texts in English.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64 LC_ALL=C.UTF-8

# A fresh Wine session: COM names linked by an earlier run are not remembered.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w

dir=$(mktemp -d "${TMPDIR:-/tmp}/qv-station-wine.XXXXXX")
pids=()
numbers=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for n in "${numbers[@]}"; do
        rm -f "$WINEPREFIX/dosdevices/com$n"
        "$wine" reg delete 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v "\\Device\\QuorvaneSim$n" /f \
            </dev/null >/dev/null 2>&1 || true
    done
    rm -rf "$dir"
}
trap cleanup EXIT
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
fail() {
    echo "$*" >&2
    for f in "$dir"/*.out "$dir"/*.err "$dir"/*.log; do
        [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }
    done
    exit 1
}

printf 'format = 1\n[running.temperature]\nupper = 31.5\n' >"$dir/line.toml"
journal=$(windows_path "$dir/j.db")
range=00002000-0000200f

# A simulated terminal, not yet plugged in: its pty is in sim<N>.pty; more options for it follow N.
start_sim() {
    local n=$1
    shift
    "$simulator" "$@" --dump-file "$dir/sim$n.dump" --path-file "$dir/sim$n.pty" >"$dir/sim$n.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        [ -s "$dir/sim$n.pty" ] && return 0
        sleep 0.1
    done
    fail "simulator $n gave no pty"
}
# Plugs simulator N in as COM<N>.
plug_in() {
    numbers+=("$1")
    ln -sfn "$(cat "$dir/sim$1.pty")" "$WINEPREFIX/dosdevices/com$1"
    "$wine" reg add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v "\\Device\\QuorvaneSim$1" /d "COM$1" /f \
        </dev/null >/dev/null 2>&1 || fail "reg add COM$1 failed"
}
# Unplugs COM<N>: the driver takes its name away, and the device goes.
unplug() {
    "$wine" reg delete 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v "\\Device\\QuorvaneSim$1" /f \
        </dev/null >/dev/null 2>&1 || fail "reg delete COM$1 failed"
    rm -f "$WINEPREFIX/dosdevices/com$1"
}
# Starts a station; its output in NAME.out and NAME.err, its pid in the last of pids.
start_station() {
    local name=$1
    shift
    "$wine" "$cli" station "$(windows_path "$dir/line.toml")" --addresses "$range" \
        --journal "$journal" --settle 200 --quiet "$@" </dev/null >"$dir/$name.out" 2>"$dir/$name.err" &
    pids+=($!)
}
await_watching() {
    for _ in $(seq 600); do
        grep -q "waiting for terminals" "$dir/$1.err" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "station $1 did not start watching within 60 s"
}
# The address and temperature upper limit a simulator stores, from its dump: "run" and 34 bytes,
# the address little-endian at bytes 6..9, the limit in tenths at 10..11.
stored() {
    awk '$1 == "run" { printf "%s%s%s%s %s%s\n", tolower($11), tolower($10), tolower($9), tolower($8), $13, $12 }' \
        "$dir/sim$1.dump"
}

case "$scenario" in
four)
    for n in 5 6 7 8; do start_sim "$n"; done
    start_station first --once 4
    station=${pids[-1]}
    await_watching first
    for n in 5 6 7 8; do
        plug_in "$n"
        sleep 1
    done
    status=0
    timeout 180 tail --pid="$station" -f /dev/null || fail "the station did not end within 180 s"
    wait "$station" || status=$?
    [ "$status" -eq 0 ] || fail "station exit code $status, expected 0"
    addresses=()
    for n in 5 6 7 8; do
        read -r address upper < <(stored "$n")
        [ "$upper" = "013B" ] || fail "COM$n holds upper $upper, not 31.5 (013B)"
        [[ "$address" =~ ^0000200[0-9a-f]$ ]] || fail "COM$n holds address $address, outside the range"
        addresses+=("$address")
    done
    [ "$(printf '%s\n' "${addresses[@]}" | sort -u | wc -l)" -eq 4 ] || fail "addresses not distinct: ${addresses[*]}"
    journal_verified=$(sqlite3 "$dir/j.db" "SELECT address FROM addresses WHERE state = 'verified' ORDER BY address")
    [ "$journal_verified" = "$(printf '%s\n' "${addresses[@]}" | sort)" ] ||
        fail "journal holds verified: $journal_verified; terminals hold: ${addresses[*]}"
    echo "four terminals: ${addresses[*]}"
    ;;
second)
    start_sim 9
    start_station first --once 1
    first=${pids[-1]}
    await_watching first
    status=0
    start_station second --once 1
    second=${pids[-1]}
    timeout 60 tail --pid="$second" -f /dev/null || fail "the second station did not end within 60 s"
    wait "$second" || status=$?
    [ "$status" -eq 2 ] || fail "second station exit code $status, expected 2"
    grep -q "held" "$dir/second.err" || fail "the second station does not say the journal is held"
    kill -0 "$first" 2>/dev/null || fail "the first station ended"
    plug_in 9
    status=0
    timeout 120 tail --pid="$first" -f /dev/null || fail "the first station did not end within 120 s"
    wait "$first" || status=$?
    [ "$status" -eq 0 ] || fail "first station exit code $status, expected 0"
    read -r address upper < <(stored 9)
    [ "$address" = "00002000" ] && [ "$upper" = "013B" ] || fail "COM9 holds $address $upper"
    [ "$(sqlite3 "$dir/j.db" "SELECT state FROM addresses WHERE address = '00002000'")" = verified ] ||
        fail "the journal does not hold 00002000 as verified"
    echo "second station refused; the first configured COM9 with $address"
    ;;
gone)
    start_sim 10 --fault silent:write-run
    start_sim 11 --ready-after 600000
    start_station first --once 2 --timeout 3000 --ready-wait 600000
    station=${pids[-1]}
    await_watching first
    plug_in 10
    for _ in $(seq 600); do
        grep -q "fault silent on the reply to write-run" "$dir/sim10.log" && break
        sleep 0.1
    done
    grep -q "fault silent on the reply to write-run" "$dir/sim10.log" || fail "COM10 got no download"
    unplug 10
    plug_in 11
    # Still booting: the station asks it again and again.
    sleep 3
    unplug 11
    status=0
    timeout 120 tail --pid="$station" -f /dev/null || fail "the station did not end within 120 s"
    wait "$station" || status=$?
    [ "$status" -ne 0 ] || fail "station exit code 0 with two failed terminals"
    grep -q "COM10: the terminal may hold the address 00002000" "$dir/first.out" ||
        fail "the station does not name COM10's address"
    grep -q 'COM11  -  -  port_error .* unplugged before' "$dir/first.out" ||
        fail "COM11 was not seen to go while the station asked it to connect"
    grep -q "COM11: the terminal may hold" "$dir/first.out" && fail "the station names an address for COM11"
    [ "$(sqlite3 "$dir/j.db" "SELECT address FROM addresses")" = 00002000 ] ||
        fail "the journal holds other addresses than COM10's"
    echo "COM10 gone after its download keeps 00002000; COM11 gone while booting keeps none"
    ;;
shared)
    if [ -z "${QV_PG_CONNINFO:-}" ]; then
        echo "no PostgreSQL server (package postgresql): skipped"
        exit 77
    fi
    port=$(sed -n 's/.*port=\([0-9]*\).*/\1/p' <<<"$QV_PG_CONNINFO")
    export PGPASSWORD=$(sed -n 's/.*password=\([^ ]*\).*/\1/p' <<<"$QV_PG_CONNINFO")
    journal="postgresql://postgres@127.0.0.1:$port/postgres" range=00003000-0000300b
    windows=(20 21 22 23 24 25) linux=(30 31 32 33 34 35)
    for n in "${windows[@]}" "${linux[@]}"; do start_sim "$n"; done
    start_station windows --once 6
    windows_station=${pids[-1]}
    mkdir -p "$dir/by-id"
    "$linux_cli" station "$dir/line.toml" --addresses "$range" --journal "$journal" --settle 200 \
        --quiet --once 6 --watch "$dir/by-id" </dev/null >"$dir/linux.out" 2>"$dir/linux.err" &
    pids+=($!)
    linux_station=${pids[-1]}
    await_watching windows
    await_watching linux
    for i in 0 1 2 3 4 5; do
        plug_in "${windows[$i]}"
        ln -s "$(cat "$dir/sim${linux[$i]}.pty")" "$dir/by-id/usb-Sim_Terminal_SN${linux[$i]}-if00-port0"
    done
    for station in "$windows_station" "$linux_station"; do
        status=0
        timeout 180 tail --pid="$station" -f /dev/null || fail "a station did not end within 180 s"
        wait "$station" || status=$?
        [ "$status" -eq 0 ] || fail "station exit code $status, expected 0"
    done
    addresses=()
    for n in "${windows[@]}" "${linux[@]}"; do
        read -r address upper < <(stored "$n")
        [ "$upper" = "013B" ] || fail "terminal $n holds upper $upper, not 31.5 (013B)"
        addresses+=("$address")
    done
    [ "$(printf '%s\n' "${addresses[@]}" | sort -u | tr '\n' ' ')" = \
        "00003000 00003001 00003002 00003003 00003004 00003005 00003006 00003007 00003008 00003009 0000300a 0000300b " ] ||
        fail "the terminals hold ${addresses[*]}, not the whole range once each"
    verified=$(psql "$QV_PG_CONNINFO" -Atc "SELECT count(*) FROM addresses WHERE state = 'verified'")
    [ "$verified" = 12 ] || fail "the journal holds $verified verified addresses, not 12"
    echo "Windows and Linux stations on one journal: ${addresses[*]}"
    ;;
*)
    echo "unknown scenario $scenario" >&2
    exit 2
    ;;
esac
