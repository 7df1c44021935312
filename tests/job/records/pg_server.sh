#!/usr/bin/env bash
# A private PostgreSQL server for tests and benchmarks, on a Unix socket in FOLDER only:
#   pg_server.sh start FOLDER    makes the cluster on first use, starts it, prints its conninfo
#                                and writes FOLDER/pg_service.conf defining the service zvtest
#   pg_server.sh stop FOLDER     stops it (fast: open sessions are ended)
# initdb and postgres refuse to run as root; as root they run as Debian's postgres user.
# Tests need no durability and run with fsync off; PG_FSYNC=on writes through as a real server.
set -euo pipefail
action=$1
folder=$(cd "$2" && pwd)
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bin/pg_ctl" ] || { echo "pg_server: no PostgreSQL server is installed (Debian package postgresql)" >&2; exit 1; }
as_server=()
if [ "$(id -u)" -eq 0 ]; then
    as_server=(runuser -u postgres --)
    chown postgres "$folder"
    chmod 0755 "$folder"
    runuser -u postgres -- test -w "$folder" \
        || { echo "pg_server: the postgres user can't reach $folder (a folder above it is closed)" >&2; exit 1; }
fi
# The server's programs start where they may: the caller's folder may be closed to them.
cd "$folder"
case $action in
start)
    if [ ! -d "$folder/data" ]; then
        "${as_server[@]}" "$bin/initdb" -D "$folder/data" -A trust -U zvtest --no-sync >"$folder/initdb.log" 2>&1 \
            || { cat "$folder/initdb.log" >&2; exit 1; }
    fi
    "${as_server[@]}" "$bin/pg_ctl" -D "$folder/data" -l "$folder/log" -w \
        -o "-k $folder -c listen_addresses='' -c fsync=${PG_FSYNC:-off} -c max_connections=60" start >/dev/null \
        || { cat "$folder/log" >&2; exit 1; }
    printf '[zvtest]\nhost=%s\ndbname=postgres\nuser=zvtest\n' "$folder" >"$folder/pg_service.conf"
    echo "host=$folder dbname=postgres user=zvtest"
    ;;
stop)
    "${as_server[@]}" "$bin/pg_ctl" -D "$folder/data" -m fast -w stop >/dev/null
    ;;
*)
    echo "pg_server: start or stop" >&2
    exit 2
    ;;
esac
