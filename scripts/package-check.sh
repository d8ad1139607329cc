#!/usr/bin/env bash
# Installs the package that scripts/package.sh built as a user would (apt resolves its
# dependencies), runs each program from /usr/bin without a display, compares the installed files
# with the list below, and purges the package again. Needs root or sudo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deb=$(ls "$root"/build/package/quorvane_*_amd64.deb)
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

programs=(quorvane quorvane-sim quorvane-cli)
expected=(/usr/share/applications/quorvane.desktop /usr/share/icons/hicolor/scalable/apps/quorvane.svg)
for size in 16 24 32 48 64 128 256; do
    expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/quorvane.png")
done
for program in "${programs[@]}"; do
    expected+=("/usr/bin/$program" "/usr/share/man/man1/$program.1.gz")
done

cleanup() { $sudo apt-get purge -y -qq quorvane >/dev/null 2>&1 || true; }
trap cleanup EXIT
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$deb" >/dev/null

status=0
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
    echo "Package installed, ran, matched its $(echo "$wanted" | wc -l) expected files, and purged."
fi
exit "$status"
