#!/usr/bin/env bash
# Installs the Debian packages the console needs, only those that are missing, so a second run is
# quick. Usage: deps.sh build|test|demo
set -euo pipefail

want=(g++ cmake ninja-build pkg-config qt6-base-dev libgl-dev libxkbcommon-dev fonts-wqy-microhei
      libtomlplusplus-dev libcli11-dev)
case "${1:-build}" in
    build) ;;
    test) want+=(libgtest-dev libbenchmark-dev) ;;
    demo) want+=(libgtest-dev libbenchmark-dev xvfb xauth) ;;
    *) echo "usage: $0 build|test|demo" >&2; exit 2 ;;
esac

missing=()
for pkg in "${want[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$pkg")
    fi
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
