#!/usr/bin/env bash
# Runs a command beside a private PostgreSQL server on 127.0.0.1, its connection string in
# QV_PG_CONNINFO: a Windows program under Wine reaches it over TCP, with a password checked by
# SCRAM, as a station reaches a shared journal. Like tests/support/pg_server.cpp: a temporary
# folder, the server run as postgres when we are root, stopped and removed at the end. Without the
# server programs the command runs alone and its server tests skip.
#   with_pg_server.sh COMMAND [ARGUMENT...]
set -euo pipefail
bin=/usr/lib/postgresql/15/bin
if [ ! -x "$bin/initdb" ] || [ ! -x "$bin/pg_ctl" ]; then
    exec "$@"
fi
folder=$(mktemp -d /tmp/qv-pg-win.XXXXXX)
as_server=()
if [ "$(id -u)" -eq 0 ]; then
    chown postgres: "$folder"
    as_server=(runuser -u postgres --)
fi
stop() {
    "${as_server[@]}" "$bin/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$folder"
}
trap stop EXIT

password="qv-$RANDOM$RANDOM"
(umask 077 && echo "$password" >"$folder/password")
[ -z "${as_server[*]}" ] || chown postgres: "$folder/password"
"${as_server[@]}" "$bin/initdb" -D "$folder/data" -A scram-sha-256 -U postgres --pwfile="$folder/password" \
    -E UTF8 --locale=C --no-sync >/dev/null
# PostgreSQL 15 takes no port 0: a few free-looking ports are tried until one starts.
for attempt in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 40000))
    if "${as_server[@]}" "$bin/pg_ctl" -D "$folder/data" -l "$folder/log" -w \
        -o "-k $folder -c listen_addresses=127.0.0.1 -p $port -F" start >/dev/null; then
        export QV_PG_CONNINFO="host=127.0.0.1 port=$port dbname=postgres user=postgres password=$password"
        "$@"
        exit
    fi
done
echo "with_pg_server.sh: the server did not start; its log:" >&2
cat "$folder/log" >&2
exit 1
