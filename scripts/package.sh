#!/usr/bin/env bash
# Builds the Debian package build/package/quorvane_<version>_amd64.deb: the console, the simulated
# terminal (and the batch tool when the tree has it), desktop entry, icons and man pages. Installs
# what packaging needs first (dpkg-dev, file, help2man), only what is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" package

out="$root/build/package"
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
    -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$out"
rm -f "$out"/quorvane_*.deb
(cd "$out" && cpack -G DEB >/dev/null)
deb=$(ls "$out"/quorvane_*_amd64.deb)
echo "Package: $deb"
dpkg-deb --field "$deb" Package Version Depends
