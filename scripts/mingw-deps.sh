#!/usr/bin/env bash
# The journal's client libraries for the MinGW-w64 build: SQLite (its amalgamation) and libpq,
# cross-compiled as static libraries from Debian's own source packages (apt-get source, which
# checks them against the archive's signed indexes), so a Windows program links the same versions
# the Linux package does. Prints the prefix that holds include/ and lib/:
#   ~/.cache/quorvane/mingw-deps/sqlite3-<version>_postgresql-15-<version>
# A prefix that is there is complete (it is renamed into place last), so a second run builds
# nothing. The first adds a deb-src entry for the machine's Debian archive in
# /etc/apt/sources.list.d/quorvane-src.list. Progress goes to stderr, the prefix alone to stdout.
set -euo pipefail
cache="${XDG_CACHE_HOME:-$HOME/.cache}/quorvane/mingw-deps"
src_list=/etc/apt/sources.list.d/quorvane-src.list
triplet=x86_64-w64-mingw32
# The compiler flavour of cmake/mingw-w64-x86_64-posix.cmake, so the libraries and the programs
# agree on the thread runtime.
cc=$triplet-gcc-posix
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
say() { echo "mingw-deps: $*" >&2; }

# The machine's Debian archive entries as deb-src lines: the URIs, suites and keyring of every
# enabled "deb" entry on a debian.org host or signed by the Debian archive keyring, from one-line
# lists and deb822 .sources files alike.
debian_src_lines() {
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        [ "$file" = "$src_list" ] && continue
        awk '$1 == "deb" && ($0 ~ /debian\.org/ || $0 ~ /debian-archive-keyring/) { $1 = "deb-src"; print }' "$file"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        # Stanzas are separated by blank lines; comments and continuation lines are skipped.
        awk '
            function flush() {
                if (types ~ /(^| )deb( |$)/ && enabled != "no" && (uris ~ /debian\.org/ || signed ~ /debian-archive-keyring/)) {
                    n = split(uris, u, " ")
                    m = split(suites, s, " ")
                    option = signed == "" ? "" : "[signed-by=" signed "] "
                    for (i = 1; i <= n; i++)
                        for (j = 1; j <= m; j++)
                            print "deb-src " option u[i] " " s[j] " " components
                }
                types = uris = suites = components = signed = enabled = ""
            }
            /^[ \t]*$/ { flush(); next }
            /^#/ || /^[ \t]/ { next }
            {
                key = tolower($1)
                sub(/^[^:]*:[ \t]*/, "")
                if (key == "types:") types = $0
                else if (key == "uris:") uris = $0
                else if (key == "suites:") suites = $0
                else if (key == "components:") components = $0
                else if (key == "signed-by:") signed = $0
                else if (key == "enabled:") enabled = tolower($0)
            }
            END { flush() }' "$file"
    done
}

# The deb-src file, written (and the source indexes fetched) only when it is new or changed, or
# when apt has no source index yet.
src_entries=$(debian_src_lines | sort -u)
if [ -z "$src_entries" ]; then
    say "no Debian archive in /etc/apt/sources.list or /etc/apt/sources.list.d/ to fetch sources from"
    exit 1
fi
wanted=$(printf '# Source packages of the Debian archive this machine uses (scripts/mingw-deps.sh).\n%s\n' "$src_entries")
if [ "$(cat "$src_list" 2>/dev/null)" != "$wanted" ] || ! apt-cache showsrc sqlite3 >/dev/null 2>&1; then
    say "adding $src_list and fetching its source indexes"
    printf '%s\n' "$wanted" | $sudo tee "$src_list" >/dev/null
    # Only this file's indexes: the binary ones stay as they are for the machine's other users.
    $sudo apt-get update -qq -o Dir::Etc::sourcelist="$src_list" -o Dir::Etc::sourceparts=- \
        -o APT::Get::List-Cleanup=0 >&2
fi

# A source package's version: that of the installed Linux development package when it is built
# from it, so that both builds of the journal have the same library; else the one apt would fetch.
source_version() {
    local source=$1 dev=$2
    if [ "$(dpkg-query -W -f='${db:Status-Status} ${source:Package}' "$dev" 2>/dev/null)" = "installed $source" ]; then
        dpkg-query -W -f='${source:Version}' "$dev"
        return
    fi
    apt-get source --print-uris "$source" 2>/dev/null |
        sed -n "s/^'[^']*' ${source}_\([^ ]*\)\.dsc .*/\1/p" | head -n 1
}
sqlite_version=$(source_version sqlite3 libsqlite3-dev)
pg_version=$(source_version postgresql-15 libpq-dev)
if [ -z "$sqlite_version" ] || [ -z "$pg_version" ]; then
    say "apt knows no source of sqlite3 or postgresql-15 (apt-get source --print-uris)"
    exit 1
fi
prefix="$cache/sqlite3-${sqlite_version}_postgresql-15-${pg_version}"
if [ -d "$prefix" ]; then
    echo "$prefix"
    exit 0
fi

# Built in a folder beside the prefix, so that the last step is a rename on one file system.
mkdir -p "$cache"
work=$(mktemp -d "$cache/.build.XXXXXX")
trap 'rm -rf "$work"' EXIT
stage="$work/prefix"
mkdir -p "$stage/include" "$stage/lib"
build_start=$SECONDS

say "fetching sqlite3 $sqlite_version and postgresql-15 $pg_version (apt-get source)"
(cd "$work" && apt-get source -qq "sqlite3=$sqlite_version" "postgresql-15=$pg_version" >/dev/null)
sqlite_src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'sqlite3-*')
pg_src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'postgresql-15-*')

# SQLite: the amalgamation is the same for every platform, so it is generated by a native build
# of the source tree (its generators are C and Tcl programs) and only sqlite3.c is cross-compiled.
# The journal needs WAL (on unless omitted) and a connection per thread (THREADSAFE=1); it loads
# no extensions.
say "SQLite: the amalgamation, then a static library"
mkdir "$work/sqlite"
(cd "$work/sqlite" && "$sqlite_src/configure" --disable-tcl --disable-readline >configure.log 2>&1 &&
    nice -n 10 make -j2 sqlite3.c >make.log 2>&1) || {
    say "SQLite's amalgamation failed; the end of its log:"
    tail -n 30 "$work/sqlite/"*.log >&2
    exit 1
}
nice -n 10 "$cc" -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -c "$work/sqlite/sqlite3.c" \
    -o "$work/sqlite/sqlite3.o"
$triplet-ar rcs "$stage/lib/libsqlite3.a" "$work/sqlite/sqlite3.o"
cp "$work/sqlite/sqlite3.h" "$work/sqlite/sqlite3ext.h" "$stage/include/"

# libpq: configured for the MinGW host with no optional library, then only what the client library
# needs: the generated headers, the client variants (_shlib) of src/common and src/port, and libpq's
# own objects (its Makefile archives them only as a DLL's import library on Windows). The three
# become one archive, so a program links libpq alone (with the Windows libraries of
# cmake/mingw-deps.cmake).
say "libpq: configure for $triplet, then a static library"
mkdir "$work/pg"
pg_make() { nice -n 10 make -s -j2 -C "$work/pg/$1" "${@:2}" >>"$work/pg/make.log" 2>&1; }
libpq_objects() {
    make -s -C "$work/pg/src/interfaces/libpq" --eval='qv-objects: ; @echo $(filter-out $(WIN32RES),$(OBJS))' \
        qv-objects
}
(cd "$work/pg" && nice -n 10 "$pg_src/configure" --host=$triplet CC="$cc" --without-readline \
    --without-zlib --without-icu --without-openssl >configure.log 2>&1) &&
    pg_make src/backend generated-headers &&
    pg_make src/port libpgport_shlib.a &&
    pg_make src/common libpgcommon_shlib.a &&
    objects=$(libpq_objects) &&
    pg_make src/interfaces/libpq $objects || {
    say "libpq failed; the end of its log:"
    tail -n 30 "$work/pg/"*.log >&2
    exit 1
}
{
    echo "create $stage/lib/libpq.a"
    for object in $objects; do echo "addmod $work/pg/src/interfaces/libpq/$object"; done
    echo "addlib $work/pg/src/common/libpgcommon_shlib.a"
    echo "addlib $work/pg/src/port/libpgport_shlib.a"
    echo save
    echo end
} | $triplet-ar -M
# libpq's own stand-ins for the pthread calls it makes on Windows are renamed: under their
# names, a static link would put them in place of winpthreads' (which the POSIX-thread compilers'
# C++ runtime uses on its own, differently laid out mutexes), or fail on the duplicates.
for call in self setspecific getspecific mutex_init mutex_lock mutex_unlock; do
    echo "pthread_$call pq_win32_pthread_$call"
done >"$work/pq-renames"
$triplet-objcopy --redefine-syms="$work/pq-renames" "$stage/lib/libpq.a"
$triplet-ranlib "$stage/lib/libpq.a"
cp "$pg_src/src/interfaces/libpq/libpq-fe.h" "$pg_src/src/interfaces/libpq/libpq-events.h" \
    "$pg_src/src/include/postgres_ext.h" "$work/pg/src/include/pg_config_ext.h" "$stage/include/"

# A run beside this one may have put its prefix in place first; that one is as good.
mv -T "$stage" "$prefix" 2>/dev/null || [ -f "$prefix/lib/libpq.a" ]
say "built in $((SECONDS - build_start)) s"
echo "$prefix"
