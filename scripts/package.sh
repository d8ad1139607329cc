#!/usr/bin/env bash
# Builds the Debian package build/package/quorvane_<version>_amd64.deb from the release build
# (build/release, RelWithDebInfo, the programs stripped when packed as dh_strip does), so the
# programs are compiled once for the tests and the package. Installs what packaging needs first
# (dpkg-dev, file, help2man), only what is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" package

release="$root/build/release"
out="$root/build/package"
# scripts/test.sh configures the release build with its tests; alone, this script needs no more than
# the programs. A folder configured already keeps its options.
if [ ! -f "$release/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$release" --target quorvane quorvane-sim quorvane-cli qv_man_pages qv_package_docs
mkdir -p "$out"
rm -f "$out"/quorvane_*.deb
cpack --config "$release/CPackConfig.cmake" -B "$out" >/dev/null
deb=$(ls "$out"/quorvane_*_amd64.deb)
echo "Package: $deb"
dpkg-deb --field "$deb" Package Version Depends
