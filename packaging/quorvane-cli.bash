# bash completion for quorvane-cli: its commands and options, profiles (.toml files) where a
# profile is asked for, the serial ports the tool itself lists where a port is, files where a
# journal, a table, a report or a trace goes, and folders where the station watches.

# The COM names and /dev/serial/by-id names from "quorvane-cli ports", which never opens a port.
# Its table has the columns PORT DEVICE BY-ID USB STATE, with "-" for a name a port lacks.
_quorvane_cli_ports() {
    "$1" ports 2>/dev/null | awk 'NR > 1 {
        if ($1 ~ /^COM[0-9]+$/) print $1
        if ($3 ~ /^\/dev\/serial\/by-id\//) print $3
    }'
}

_quorvane_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=""
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    case $prev in
        --trace | --report | -o | --address-table)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return
            ;;
        --watch)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return
            ;;
        # Numbers, addresses and connection strings: nothing to offer. A journal file is completed
        # as a file below, since a postgresql:// string is not one.
        --timeout | --jobs | --address | --addresses | --settle | --ready-wait | --once) return ;;
        --journal)
            [[ $cur == postgresql:* || $cur == *=* ]] && return
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return
            ;;
    esac

    # The command, and how many positional arguments follow it before the current word.
    local command="" positional=0 i word
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            --timeout | --trace | --report | --jobs | --address | -o | --addresses | --address-table | \
                --journal | --watch | --settle | --ready-wait | --once) ((i++)) ;;
            -*) ;;
            *) if [[ -z $command ]]; then command=$word; else ((positional++)); fi ;;
        esac
    done

    local common="--timeout --trace --quiet --help"
    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "--help --version" -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W "ports read write apply work-mode station journal" -- "$cur")
        fi
        return
    fi

    if [[ $cur == -* ]]; then
        local options
        case $command in
            ports) options="--help" ;;
            read) options="-o --with-password --with-address --json $common" ;;
            write) options="--address --dry-run --no-verify $common" ;;
            apply) options="--jobs --report --work-mode --with-address --dry-run --no-verify $common" ;;
            work-mode) options=$common ;;
            station)
                options="--addresses --address-table --journal --watch --include-present --settle --ready-wait"
                options+=" --report --work-mode --once --jobs $common"
                ;;
            journal) options="--json --csv --release-in-doubt --help" ;;
        esac
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return
    fi

    # What the current positional argument is: a profile, a port, or nothing.
    local kind=""
    case $command in
        read | work-mode) ((positional == 0)) && kind=port ;;
        write) case $positional in 0) kind=port ;; 1) kind=profile ;; esac ;;
        apply) if ((positional == 0)); then kind=profile; else kind=port; fi ;;
        station) ((positional == 0)) && kind=profile ;;
        journal) ((positional == 0)) && kind=file ;;
    esac

    case $kind in
        file)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            ;;
        profile)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur"; compgen -f -X '!*.[Tt][Oo][Mm][Ll]' -- "$cur")
            ;;
        port)
            # A device path is completed as a path; anything else from the tool's own list.
            if [[ $cur == /* ]]; then
                compopt -o filenames 2>/dev/null
                mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            else
                mapfile -t COMPREPLY < <(compgen -W "$(_quorvane_cli_ports "${COMP_WORDS[0]}")" -- "$cur")
            fi
            ;;
    esac
}

complete -F _quorvane_cli quorvane-cli
