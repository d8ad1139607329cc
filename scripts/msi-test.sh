#!/usr/bin/env bash
# The installer under Wine, in a fresh prefix: scripts/package-windows.sh's package installs
# silently, its programs run from Program Files, its Start-menu shortcut is there; a package whose
# third version field is higher replaces it (one entry in Programs and Features, the new files);
# the older package then refuses to go over the newer; uninstalling removes every file and the
# shortcut. Part of the Windows pass (scripts/windows-test.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

wine=${QUORVANE_WINE:-/usr/lib/wine/wine64}
wineserver=${QUORVANE_WINESERVER:-/usr/lib/wine/wineserver64}
if [ ! -x "$wine" ] || [ ! -x "$wineserver" ]; then
    echo "Wine is not installed ($wine): install wine64 (bash scripts/deps.sh windows)." >&2
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/qv-msi-test.XXXXXX")
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all
# No menu entries on the host for the shortcuts Wine installs.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
cleanup() {
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# A program's standard output, and its error output when it fails. Both go to files first: through
# a pipe, every run would wait for the wineserver to exit. Wine's own messages, from any process of
# the session it starts, go to the error output.
run_wine() {
    local status=0
    "$wine" "$@" </dev/null >"$work/out" 2>"$work/err" || status=$?
    "$wineserver" -w
    tr -d '\r' <"$work/out"
    if [ "$status" -ne 0 ]; then
        tr -d '\r' <"$work/err" >&2
    fi
    return "$status"
}

windows_path() {
    local path=$1
    echo "Z:${path//\//\\}"
}

first=$("$root/scripts/package-windows.sh" --output "$work" | tail -n 1)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/build/windows/CMakeCache.txt")

# The second build: the third version field one higher, and a quorvane-cli.exe that differs from
# the first one's (bytes after the last section, which Windows does not load), so that the
# upgrade's files can be told from the first package's.
IFS=. read -r major minor build revision <<<"$version"
newer_version="$major.$minor.$((build + 1))${revision:+.$revision}"
mkdir -p "$work/first-files" "$work/newer-files"
msiextract -C "$work/first-files" "$first" >/dev/null
cp "$work/first-files/Quorvane/quorvane.exe" "$work/first-files/Quorvane/quorvane-cli.exe" "$work/newer-files/"
printf 'quorvane-msi-test %s\n' "$newer_version" >>"$work/newer-files/quorvane-cli.exe"
newer=$("$root/scripts/package-windows.sh" --version "$newer_version" --from "$work/newer-files" \
    --output "$work" | tail -n 1)

echo "Making a fresh Wine prefix"
run_wine wineboot -i >/dev/null

installed="$WINEPREFIX/drive_c/Program Files/Quorvane"
installed_windows='C:\Program Files\Quorvane'
shortcut_name="Quorvane 配置工具.lnk"
# A per-machine package's shortcut goes to the Programs folder of all users on Windows; Wine puts
# it in the current user's.
shortcut_folders=("$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
    "$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Roaming/Microsoft/Windows/Start Menu/Programs")
find_shortcut() {
    local folder
    for folder in "${shortcut_folders[@]}"; do
        if [ -f "$folder/$shortcut_name" ]; then
            echo "$folder/$shortcut_name"
            return 0
        fi
    done
    return 1
}

# "DisplayVersion" of each entry in Programs and Features named Quorvane, one a line.
entries() {
    run_wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s |
        awk '/^HKEY_/ { name = ""; version = "" }
             $1 == "DisplayName" { name = $3 }
             $1 == "DisplayVersion" { version = $3 }
             /^$/ && name == "Quorvane" { print version; name = "" }
             END { if (name == "Quorvane") print version }'
}

install() {
    local msi=$1
    run_wine msiexec /i "$(windows_path "$msi")" /qn
}

echo "Installing $(basename "$first")"
if ! install "$first" >"$work/log"; then
    cat "$work/log" >&2
    fail "msiexec /i $(basename "$first") failed"
fi
for file in quorvane.exe quorvane-cli.exe LICENSE.txt third-party-notices.txt; do
    [ -f "$installed/$file" ] || fail "$file is not in Program Files\\Quorvane"
done
cli_version=$(run_wine "$installed_windows\\quorvane-cli.exe" --version || true)
[ "$cli_version" = "quorvane-cli $version" ] ||
    fail "the installed quorvane-cli.exe --version said '$cli_version', not 'quorvane-cli $version'"
if ! run_wine "$installed_windows\\quorvane-cli.exe" ports >"$work/log"; then
    cat "$work/log" >&2
    fail "the installed quorvane-cli.exe ports failed"
fi
if shortcut=$(find_shortcut); then
    # The link's target, as the shell stores it (ANSI and UTF-16 in the link).
    grep -a -q -F "$installed_windows\\quorvane.exe" "$shortcut" ||
        fail "the shortcut does not point at $installed_windows\\quorvane.exe"
else
    fail "no Start-menu shortcut \"$shortcut_name\""
fi
[ "$(entries)" = "$version" ] || fail "Programs and Features shows '$(entries)', not one entry of $version"

echo "Upgrading to $(basename "$newer")"
if ! install "$newer" >"$work/log"; then
    cat "$work/log" >&2
    fail "msiexec /i $(basename "$newer") failed"
fi
[ "$(entries)" = "$newer_version" ] ||
    fail "after the upgrade, Programs and Features shows '$(entries)', not one entry of $newer_version"
cmp -s "$installed/quorvane-cli.exe" "$work/newer-files/quorvane-cli.exe" ||
    fail "the upgrade left the first package's quorvane-cli.exe"
cli_version=$(run_wine "$installed_windows\\quorvane-cli.exe" --version || true)
[ "$cli_version" = "quorvane-cli $version" ] || fail "the upgraded quorvane-cli.exe --version said '$cli_version'"
find_shortcut >/dev/null || fail "the upgrade lost the shortcut"

echo "Installing the older package over the newer"
if install "$first" >"$work/log" 2>&1; then
    fail "the older package installed over the newer"
fi
[ "$(entries)" = "$newer_version" ] || fail "the refused downgrade left '$(entries)' in Programs and Features"

echo "Uninstalling"
if ! run_wine msiexec /x "$(windows_path "$newer")" /qn >"$work/log"; then
    cat "$work/log" >&2
    fail "msiexec /x failed"
fi
if [ -d "$installed" ]; then
    fail "files left in Program Files\\Quorvane: $(ls -A "$installed" | tr '\n' ' ')"
fi
if find_shortcut >/dev/null; then
    fail "the shortcut is left after uninstalling"
fi
[ -z "$(entries)" ] || fail "Programs and Features still shows '$(entries)'"

if [ "$failures" -ne 0 ]; then
    echo "The installer failed $failures check(s)." >&2
    exit 1
fi
echo "The installer passed: install, run from Program Files, upgrade, refused downgrade, uninstall."
