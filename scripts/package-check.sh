#!/usr/bin/env bash
# Checks the package that scripts/package.sh built as Debian would: lintian, appstreamcli and
# desktop-file-validate must report no error and no warning. Then installs it as a user would (apt
# resolves its dependencies), runs each program from /usr/bin without a display, checks the
# changelog and the bash completion, compares the installed files with the list below, and purges
# the package again. Needs root or sudo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deb=$(ls "$root"/build/package/quorvane_*_amd64.deb)
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

programs=(quorvane quorvane-sim quorvane-cli)
metainfo=/usr/share/metainfo/org.quorvane.quorvane.metainfo.xml
completion=/usr/share/bash-completion/completions/quorvane-cli
expected=(/usr/share/applications/quorvane.desktop /usr/share/icons/hicolor/scalable/apps/quorvane.svg
          /usr/share/doc/quorvane/copyright /usr/share/doc/quorvane/changelog.gz "$metainfo" "$completion")
for size in 16 24 32 48 64 128 256; do
    expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/quorvane.png")
done
for program in "${programs[@]}"; do
    expected+=("/usr/bin/$program" "/usr/share/man/man1/$program.1.gz")
done

status=0
# Every error and warning fails; lintian's overrides carry their reasons in the package.
if ! lintian --fail-on error,warning --display-info "$deb"; then
    echo "FAIL: lintian found errors or warnings in $deb" >&2
    status=1
fi

cleanup() {
    $sudo apt-get purge -y -qq quorvane >/dev/null 2>&1 || true
    $sudo appstreamcli refresh-cache --force >/dev/null 2>&1 || true
}
trap cleanup EXIT
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$deb" >/dev/null

# appstreamcli fails on errors only; its warnings count here too. The tree's check also matches
# the entry with the desktop file and the icon the package ships.
tree=$(mktemp -d)
dpkg-deb -x "$deb" "$tree"
for check in "validate --no-net --no-color $metainfo" "validate-tree --no-net --no-color $tree"; do
    # shellcheck disable=SC2086 # the check's words
    if ! report=$(appstreamcli $check 2>&1) || grep -qE '^(E|W):' <<<"$report"; then
        echo "FAIL: appstreamcli $check:" >&2
        echo "$report" >&2
        status=1
    fi
done
rm -rf "$tree"
# desktop-file-validate fails on errors only; its warnings count here too (hints do not).
if report=$(desktop-file-validate /usr/share/applications/quorvane.desktop 2>&1) &&
    ! grep -qE '(error|warning):' <<<"$report"; then
    [ -z "$report" ] || echo "$report"
else
    echo "FAIL: desktop-file-validate: $report" >&2
    status=1
fi
# Software centres find the entry, and a Chinese desktop gets its Chinese name (in a scratch
# locale, so the system's locales stay as they are).
locales=$(mktemp -d)
$sudo appstreamcli refresh-cache --force >/dev/null 2>&1 || true
localedef -i zh_CN -f UTF-8 "$locales/zh_CN.UTF-8"
if ! LOCPATH=$locales LC_ALL=zh_CN.UTF-8 appstreamcli get org.quorvane.quorvane --details 2>&1 |
    grep -qF "Quorvane 应用程序"; then
    echo "FAIL: appstreamcli shows no Chinese name for org.quorvane.quorvane in a zh_CN locale" >&2
    status=1
fi
rm -rf "$locales"
# The changelog parses as Debian's, and its newest entry is the package's version.
version=$(dpkg-deb --field "$deb" Version)
logged=$(zcat /usr/share/doc/quorvane/changelog.gz | dpkg-parsechangelog -l - -S Version 2>&1) || true
if [ "$logged" != "$version" ]; then
    echo "FAIL: changelog.gz's newest version is '$logged', the package's $version" >&2
    status=1
fi
# The completion loads in a plain bash and offers the commands.
offered=$(bash -c 'source "$1"; COMP_WORDS=(quorvane-cli w); COMP_CWORD=1; _quorvane_cli quorvane-cli w quorvane-cli
                   printf "%s\n" "${COMPREPLY[@]}" | sort | xargs' bash "$completion" 2>&1)
if [ "$offered" != "work-mode write" ]; then
    echo "FAIL: the installed completion offers '$offered' for 'quorvane-cli w'" >&2
    status=1
fi

for program in "${programs[@]}"; do
    for option in --version --help; do
        if ! out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "/usr/bin/$program" "$option" 2>&1) ||
            [ -z "$out" ]; then
            echo "FAIL: /usr/bin/$program $option: $out" >&2
            status=1
        fi
    done
    echo "/usr/bin/$program --version: $(/usr/bin/"$program" --version)"
done

# Files only: dpkg -L lists the folders too.
installed=$(dpkg -L quorvane | while read -r path; do [ -f "$path" ] && echo "$path"; done | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
if [ "$installed" != "$wanted" ]; then
    echo "FAIL: the package's files differ from the expected list (< installed, > expected):" >&2
    diff <(echo "$installed") <(echo "$wanted") >&2 || true
    status=1
fi

cleanup
trap - EXIT
if dpkg-query -W -f='${Status}' quorvane 2>/dev/null | grep -q 'install ok installed'; then
    echo "FAIL: quorvane is still installed after the purge" >&2
    status=1
fi
if ((status == 0)); then
    echo "Package clean for lintian, appstreamcli and desktop-file-validate; installed, ran, matched its"
    echo "$(echo "$wanted" | wc -l) expected files, and purged."
fi
exit "$status"
