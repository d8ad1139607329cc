#!/usr/bin/env bash
# Runs the bash completion of quorvane-cli for a table of command lines and compares what it offers
# with what each should get. Ports come from the real tool (a COM name mapped through the
# environment) and, for the by-id column that needs a real adapter, from a stand-in that prints the
# tool's table layout. Usage: completion_test.sh COMPLETION_FILE QUORVANE_CLI
set -uo pipefail
completion=$(realpath "$1")
cli=$(realpath "$2")

# shellcheck source=../quorvane-cli.bash
source "$completion"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir profiles
touch a.toml B.TOML notes.txt 'with space.toml' profiles/line.toml
: >fake-device
export QUORVANE_COM3=$work/fake-device

cat >fake-cli <<'FAKE'
#!/bin/sh
cat <<'TABLE'
PORT  DEVICE        BY-ID                                                  USB                STATE
COM1  /dev/ttyUSB0  /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2-if00-port0  0403:6001 A1B2  free
-     /dev/ttyS4    -                                                      -                  held: pid 42 (minicom)
TABLE
FAKE
chmod +x fake-cli

failures=0
# complete WANT WORDS...: the last word is the one being completed; WANT is the offered words,
# sorted, one per line. A WANT starting with "~" only has to be among the offers.
complete_case() {
    local want=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _quorvane_cli "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort)
    if [[ $want == ~* ]]; then
        if ! grep -qxF -- "${want#\~}" <<<"$got"; then
            printf 'FAIL: %s\n  wanted among the offers: %s\n  offered: %s\n' "$*" "${want#\~}" "${got//$'\n'/ }"
            failures=$((failures + 1))
        fi
    elif [[ $got != "$(printf '%b' "$want" | LC_ALL=C sort)" ]]; then
        printf 'FAIL: %s\n  wanted: %s\n  offered: %s\n' "$*" "$(printf '%b' "$want" | tr '\n' ' ')" \
            "${got//$'\n'/ }"
        failures=$((failures + 1))
    fi
}

# Commands and options.
complete_case 'apply\njournal\nports\nread\nstation\nwork-mode\nwrite' "$cli" ''
complete_case 'work-mode\nwrite' "$cli" w
complete_case '--help\n--version' "$cli" --
complete_case '--report' "$cli" apply a.toml --r
complete_case '--help\n--json\n--quiet\n--timeout\n--trace\n--with-address\n--with-password' "$cli" read COM3 --
complete_case '--address' "$cli" write --timeout 500 --a
# Profiles: .toml files in any case and folders, nothing else.
complete_case 'B.TOML\na.toml\nprofiles\nwith space.toml' "$cli" apply ''
complete_case 'profiles/line.toml' "$cli" write COM3 profiles/
# The station and the journal: a profile first, their options, folders to watch, journal files.
complete_case 'B.TOML\na.toml\nprofiles\nwith space.toml' "$cli" station ''
complete_case '--ready-wait\n--report' "$cli" station a.toml --addresses 00001000-00001fff --re
complete_case 'profiles' "$cli" station a.toml --watch p
complete_case 'notes.txt' "$cli" station a.toml --journal n
complete_case '' "$cli" station a.toml --journal postgresql://
complete_case 'notes.txt' "$cli" journal n
complete_case '--csv' "$cli" journal notes.txt --c
# Files of any kind where a report, a trace or an output file goes.
complete_case 'notes.txt' "$cli" apply a.toml --report n
complete_case 'notes.txt' "$cli" read COM3 -o no
# Ports from the tool's own list; an option's value is not taken for a positional argument.
complete_case '~COM3' "$cli" read ''
complete_case '~COM3' "$cli" apply a.toml COM3 --jobs 2 ''
complete_case '~COM3' "$cli" write --address abcdef01 ''
complete_case '~COM3' "$cli" work-mode COM
complete_case '' "$cli" work-mode COM3 ''
# By-id names beside COM names, and device paths completed as paths.
complete_case 'COM1\n/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2-if00-port0' ./fake-cli read ''
complete_case "$work/fake-device" "$cli" read "$work/fake-d"

if ((failures)); then
    echo "$failures completion case(s) failed"
    exit 1
fi
echo "all completion cases passed"
