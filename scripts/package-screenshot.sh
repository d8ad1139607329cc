#!/usr/bin/env bash
# Renders the console's software-centre entry to docs/software-centre-entry.png: what appstreamcli
# reads from the installed package, in English and in Chinese, beside the package's own icon.
# Builds the package (scripts/package.sh), installs it with apt for the picture and purges it
# again. Needs root or sudo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" package-shot
bash "$root/scripts/package.sh" >/dev/null
deb=$(ls "$root"/build/package/quorvane_*_amd64.deb)
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

id=org.quorvane.quorvane
shot="$root/docs/software-centre-entry.png"
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc

cleanup() {
    $sudo apt-get purge -y -qq quorvane >/dev/null 2>&1 || true
    $sudo appstreamcli refresh-cache --force >/dev/null 2>&1 || true
}
trap cleanup EXIT
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$deb" >/dev/null
$sudo appstreamcli refresh-cache --force >/dev/null

# The entry as a user in each language sees it. The Chinese locale is compiled into a scratch
# folder, so the system's locales stay as they are.
locales=$(mktemp -d)
localedef -i zh_CN -f UTF-8 "$locales/zh_CN.UTF-8"
english=$(LC_ALL=C.UTF-8 appstreamcli get "$id" --details --no-color)
# Of the Chinese view, the lines from the name to the end of the description (its lines indented).
chinese=$(LOCPATH=$locales LC_ALL=zh_CN.UTF-8 appstreamcli get "$id" --details --no-color |
    awk 'NR >= 3 { if (text && !/^ /) exit; print; if (/: *$/) text = 1 }')
rm -rf "$locales"
# ImageMagick reads "%" and "\" in a label as escapes.
escape() {
    local text=${1//\\/\\\\}
    echo "${text//%/\\%}"
}
convert -background white -fill '#202020' -font "$font" -pointsize 15 \
    \( /usr/share/icons/hicolor/128x128/apps/quorvane.png -bordercolor white -border 24 \) \
    \( label:"$(escape "$english")" \( label:"$(escape "$chinese")" -gravity north -splice 0x18 \) \
    -gravity west -append \) \
    -gravity north +append -bordercolor white -border 20 \
    -bordercolor '#c0c0c0' -border 1 "$shot"
echo "Software-centre entry: $shot"
