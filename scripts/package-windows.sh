#!/usr/bin/env bash
# Builds the Windows installer, build/windows/quorvane-<version>-x64.msi, with wixl (msitools) from
# packaging/windows/quorvane.wxs: quorvane.exe and quorvane-cli.exe in Program Files\Quorvane,
# the Start-menu shortcut "Quorvane 配置工具", the licence, and an entry in Programs and Features.
# The programs are those of the Windows test build (build/windows, scripts/windows-test.sh), built
# here if they are not yet, stripped of their debugging information.
#   package-windows.sh [--version X.Y.Z[.W]] [--from DIR] [--output DIR]
#     --version  the package's version instead of the project's (MSI compares X.Y.Z only)
#     --from     package DIR/quorvane.exe and DIR/quorvane-cli.exe as they are
#     --output   where the package goes instead of build/windows
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/windows"
version=""
from=""
dest="$out"
while [ $# -gt 0 ]; do
    case "$1" in
        --version) version=${2:?--version needs a value}; shift 2 ;;
        --from) from=${2:?--from needs a folder}; shift 2 ;;
        --output) dest=${2:?--output needs a folder}; shift 2 ;;
        *) echo "usage: $0 [--version X.Y.Z[.W]] [--from DIR] [--output DIR]" >&2; exit 2 ;;
    esac
done

for tool in wixl msibuild msiinfo; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing: install wixl and msitools (bash scripts/deps.sh windows)." >&2
        exit 1
    fi
done

programs=(quorvane quorvane-cli)
declare -A source_folder=([quorvane]=app [quorvane-cli]=cli)
if [ -z "$from" ]; then
    "$root/scripts/deps.sh" windows
    mingw_deps=$("$root/scripts/mingw-deps.sh")
    # The test pass's configuration, so that the package reuses its build.
    cmake -S "$root" -B "$out" -G Ninja --toolchain "$root/cmake/mingw-w64-x86_64-posix.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_BUILD_BENCH=OFF -DQUORVANE_MINGW_DEPS="$mingw_deps" -DQUORVANE_WIN32_STATION=ON >/dev/null
    cmake --build "$out" --target "${programs[@]}"
fi
if [ -z "$version" ]; then
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt")
fi

# Windows Installer's limits on a product version: 255.255.65535, and a fourth field it ignores.
if ! [[ $version =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)(\.[0-9]+)?$ ]] || ((BASH_REMATCH[1] > 255)) ||
    ((BASH_REMATCH[2] > 255)) || ((BASH_REMATCH[3] > 65535)); then
    echo "Not a Windows Installer version: '$version' (major.minor.build up to 255.255.65535)." >&2
    exit 1
fi

stage=$(mktemp -d "${TMPDIR:-/tmp}/qv-msi.XXXXXX")
trap 'rm -rf "$stage"' EXIT
for program in "${programs[@]}"; do
    if [ -n "$from" ]; then
        cp "$from/$program.exe" "$stage/$program.exe"
    else
        # Where the build puts each program: the folder of its CMake target, not build-windows.sh's
        # copies in build/windows itself, nor the installed ones of a Wine prefix in there.
        exe="$out/${source_folder[$program]}/$program.exe"
        if [ ! -f "$exe" ]; then
            echo "The build made no $exe." >&2
            exit 1
        fi
        x86_64-w64-mingw32-strip --strip-debug -o "$stage/$program.exe" "$exe"
    fi
done
cp "$root/LICENSE" "$stage/LICENSE.txt"
cp "$root/docs/third-party-notices.txt" "$root/ui/resources/quorvane.ico" "$stage/"

mkdir -p "$dest"
msi="$(cd "$dest" && pwd)/quorvane-$version-x64.msi"
rm -f "$msi"
log="$stage/wixl.log"
if ! (cd "$stage" && wixl -a x64 -D "Version=$version" -o "$msi" "$root/packaging/windows/quorvane.wxs") \
    >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$msi"
    exit 1
fi

# What wixl cannot write (see quorvane.wxs). Chinese text needs the database's code page first:
# code page 936, which Windows Installer reads on every system, unlike UTF-8.
printf '\r\n\r\n936\t_ForceCodepage\r\n' >"$stage/_ForceCodepage.idt"
shortcut_name="QUORVA~1.LNK|Quorvane 配置工具"
shortcut_description="Quorvane 温湿度监控终端配置"
downgrade_message="已安装更新版本的 Quorvane。"
# 513: msidbUpgradeAttributesMigrateFeatures with msidbUpgradeAttributesVersionMaxInclusive, so
# that a package differing from the installed one only in the fourth field replaces it rather
# than adding a second entry. The attributes are part of the row's key: the table is rewritten
# (an archive file of lines ending in CR LF).
msiinfo export "$msi" Upgrade |
    awk 'BEGIN { FS = OFS = "\t"; ORS = "\r\n" } { sub(/\r$/, "") }
         NR > 3 && $7 == "WIX_UPGRADE_DETECTED" { $5 = 513 } { print }' >"$stage/Upgrade.idt"
if ! msibuild "$msi" -i "$stage/_ForceCodepage.idt" -i "$stage/Upgrade.idt" \
    -q "UPDATE \`Shortcut\` SET \`Name\` = '$shortcut_name', \`Description\` = '$shortcut_description' WHERE \`Shortcut\` = 'StartMenuShortcut'" \
    -q "UPDATE \`LaunchCondition\` SET \`Description\` = '$downgrade_message' WHERE \`Condition\` = 'NOT WIX_DOWNGRADE_DETECTED'" \
    >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$msi"
    exit 1
fi
# msibuild reports no failed update: read the tables back.
tables=$(msiinfo export "$msi" Shortcut; msiinfo export "$msi" LaunchCondition; msiinfo export "$msi" Upgrade)
for expected in "$shortcut_name" "$shortcut_description" "$downgrade_message" $'\t513\t'; do
    if [[ $tables != *"$expected"* ]]; then
        echo "The package lacks '$expected' after msibuild:" >&2
        echo "$tables" >&2
        rm -f "$msi"
        exit 1
    fi
done
echo "$msi"
