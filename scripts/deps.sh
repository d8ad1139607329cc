#!/usr/bin/env bash
# Installs the Debian packages the console needs, only those that are missing, so a second run is
# quick. Usage: deps.sh build|station|test|demo|package|package-shot|windows|windows-shot
set -euo pipefail

# ccache: every build compiles through it when it is there (CMakeLists.txt). The console loads Qt's
# own Chinese translation (qt6-translations-l10n) for the buttons of Qt's dialogs.
want=(g++ cmake ninja-build pkg-config qt6-base-dev libgl-dev libxkbcommon-dev fonts-wqy-microhei
      libtomlplusplus-dev libcli11-dev ccache qt6-translations-l10n)
case "${1:-build}" in
    build) ;;
    # The station is built only with its journal's client libraries (SQLite and libpq).
    station) want+=(libsqlite3-dev libpq-dev) ;;
    # The fuzz targets need clang's libFuzzer and sanitizer runtimes, which clang only recommends.
    # The journal's stores: SQLite, and PostgreSQL with its client library. lld links the test
    # builds faster than the default linker (CMakeLists.txt).
    test) want+=(libgtest-dev libbenchmark-dev clang libclang-rt-14-dev libsqlite3-dev libpq-dev postgresql lld) ;;
    demo) want+=(libgtest-dev libbenchmark-dev xvfb xauth) ;;
    package) ;;
    # The Windows station's tests read its journal with SQLite's own program, and run a Linux
    # station (built with its journal's client libraries) beside it on a PostgreSQL server.
    windows) want+=(sqlite3 libsqlite3-dev libpq-dev postgresql) ;;
    # The console under Wine, as the README and docs/ show it (scripts/windows-screenshot.sh).
    windows-shot) want+=(xdotool imagemagick) ;;
    # docs/building.md's picture of the software-centre entry (scripts/package-screenshot.sh).
    package-shot) want+=(imagemagick) ;;
    *) echo "usage: $0 build|station|test|demo|package|package-shot|windows|windows-shot" >&2; exit 2 ;;
esac
# The Debian package, and the Windows cross build with its tests under Wine (passes of test.sh).
case "${1:-build}" in
    # The package's checks: lintian, appstreamcli and desktop-file-validate, and the Chinese locale's
    # source (locales) for a look at the entry as a Chinese desktop shows it.
    test | package | package-shot) want+=(dpkg-dev file help2man lintian appstream desktop-file-utils locales) ;;&
    # The Windows installer: wixl builds the MSI, msitools reads it back.
    test | windows) want+=(wixl msitools) ;;&
    # The Win32 window layer's tests run on a virtual display; the batch tool's Ctrl+C test finds
    # the Wine process with pgrep (procps).
    test | windows | windows-shot) want+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 googletest
                                        libgtest-dev libtomlplusplus-dev libcli11-dev xvfb xauth procps) ;;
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
