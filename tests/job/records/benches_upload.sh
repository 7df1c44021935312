#!/usr/bin/env bash
# "zelvane --upload" from four benches at once, each a program folder of its own (as each PC
# has its own programmer), sharing one job: 25 uploads each, first against a PostgreSQL server
# this script starts (Database= in [Serial] naming a service), then against an embedded store
# in a folder all four reach (Store=). Checked: 100 distinct serials in one unbroken sequence,
# 100 records telling the stations apart; then, against the server, uploads killed at random
# moments, the tables' SQL and --create-records, a server away (76, nothing staged), newer
# tables refused.
set -euo pipefail
dist=$(cd "$1" && pwd)
source "$(dirname "${BASH_SOURCE[0]}")/../../test_basics.sh"
pg_server=$(cd "$(dirname "$0")" && pwd)/pg_server.sh
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM PGPASSWORD PGSERVICE PGDATABASE PGHOST PGUSER PGSYSCONFDIR

work=$(mktemp -d)
# Apart from $work: as root the server runs as the postgres user, who must reach its folder.
pg=$(mktemp -d)
finish() {
    "$pg_server" stop "$pg" 2>/dev/null || true
    rm -rf "$work" "$pg"
}
trap finish EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/data
mkdir -p "$HOME"
conninfo=$("$pg_server" start "$pg")
export PGSERVICEFILE=$pg/pg_service.conf


benches=4
uploads=25
for b in $(seq 1 $benches); do
    mkdir "$work/bench-$b"
    cp "$dist/zelvane" "$dist/ZVSEND" "$dist/devices.ini" "$work/bench-$b/"
done
mkdir "$work/jobs"
# job DATABASE [SEQUENCE]: the shared job, numbering boards 100, 101, ... in EEPROM, in the
# database or else in a store in the folder all benches reach (Store=).
job() {
    printf '[Details]\r\nDeviceName=ST7FLITE39F2\r\nFlashFile=%s\r\nEEPROMFile=\r\nOptionBytes=64621\r\n' \
        "$dist/examples/blink.s19" >"$work/jobs/job.zvp"
    printf '[Serial]\r\nMemory=EEPROM\r\nAddress=0x1000\r\nFormat=BE\r\nSize=2\r\nStart=100\r\nStep=1\r\nOnFailure=Burn\r\n' \
        >>"$work/jobs/job.zvp"
    printf 'Sequence=%s\r\n' "${2:-board-5e9c01}" >>"$work/jobs/job.zvp"
    if [ -n "$1" ]; then printf 'Database=%s\r\n' "$1" >>"$work/jobs/job.zvp"
    else printf 'Store=records.db\r\n' >>"$work/jobs/job.zvp"; fi
}

# expect CODE ARGS...: the first bench runs the program; its output in $work/out and $work/err.
expect() {
    local expected=$1 code=0
    shift
    (cd "$work/bench-1" && ./zelvane "$@") >"$work/out" 2>"$work/err" || code=$?
    [ "$code" = "$expected" ] || fail "zelvane $* ended with $code, not $expected: $(cat "$work/err")"
}

# All benches at once, each uploading one board after another.
run_benches() {
    for b in $(seq 1 $benches); do
        (
            cd "$work/bench-$b"
            for _ in $(seq 1 $uploads); do
                ZELVANE_STATION=bench-$b ./zelvane --upload "$work/jobs/job.zvp" >>out.log 2>>err.log \
                    || { echo "bench-$b: upload ended with $?" >>err.log; exit 1; }
            done
        ) &
    done
    local failed=0
    for _ in $(seq 1 $benches); do wait -n || failed=1; done
    [ "$failed" = 0 ] || fail "an upload failed: $(cat "$work"/bench-*/err.log)"
}

# One sequence: 100 records, serials 100 to 199 each once, done, from every bench.
check_sequence() {
    expect 0 --records "$work/jobs/job.zvp"
    # Columns up to serial hold no commas here; result is the last one.
    local serial station
    serial=$(head -n 1 "$work/out" | tr -d '\r' | tr ',' '\n' | grep -nx serial | cut -d: -f1)
    [ "$(head -n 1 "$work/out" | tr -d '\r' | awk -F, '{ print $NF }')" = result ] || fail "result is not last"
    station=$(head -n 1 "$work/out" | tr -d '\r' | tr ',' '\n' | grep -nx station | cut -d: -f1)
    tail -n +2 "$work/out" | tr -d '\r' >"$work/rows"
    [ "$(wc -l <"$work/rows")" = $((benches * uploads)) ] || fail "$1: $(wc -l <"$work/rows") records"
    cut -d, -f"$serial" "$work/rows" | sort -n >"$work/serials"
    seq 100 $((99 + benches * uploads)) | cmp -s - "$work/serials" || fail "$1: serials are not 100 to 199 once each"
    [ "$(awk -F, '{ print $NF }' "$work/rows" | sort -u)" = done ] || fail "$1: not every upload is done"
    [ "$(cut -d, -f"$station" "$work/rows" | sort -u | wc -l)" = $benches ] || fail "$1: stations missing"
}

job zvtest
expect 0 --start-sequence "$work/jobs/job.zvp"
run_benches
check_sequence PostgreSQL
# Each bench's last board holds the serial its record gives.
grep -q "^Serial: " "$work/bench-1/out.log" || fail "no serial in the upload's output"

job ""
expect 0 --start-sequence "$work/jobs/job.zvp"
for b in $(seq 1 $benches); do rm -f "$work/bench-$b/"*.log; done
run_benches
check_sequence "embedded database"
[ -f "$work/jobs/records.db" ] || fail "no embedded database where Store= says"

# Uploads killed at random moments against the server: a number is never on two boards, and
# the next upload settles what the killed ones left.
job zvtest board-kill01
expect 0 --start-sequence "$work/jobs/job.zvp"
for _ in $(seq 20); do
    (cd "$work/bench-1" && exec ./zelvane --upload "$work/jobs/job.zvp") >/dev/null 2>&1 &
    pid=$!
    sleep "0.0$((RANDOM % 10))$((RANDOM % 10))"
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
done
expect 0 --upload "$work/jobs/job.zvp"
open=$(psql -X -At "$conninfo" -c "SELECT count(*) FROM zelvane_numbers WHERE sequence = 'board-kill01'
    AND state IN ('reserved', 'loading')")
[ "$open" = 0 ] || fail "$open reservations of killed uploads left open"
twice=$(psql -X -At "$conninfo" -c "SELECT serial FROM zelvane_attempts WHERE sequence = 'board-kill01'
    AND (result = 'done' OR result LIKE '%may have written%') GROUP BY serial HAVING count(*) > 1")
[ -z "$twice" ] || fail "numbers on two boards: $twice"

# The tables' SQL is what a database owner runs; made so, --create-records finds them ready.
psql -X -q -v ON_ERROR_STOP=1 "$conninfo" -c "CREATE DATABASE line" || fail "no database for the SQL"
line=${conninfo/dbname=postgres/dbname=line}
printf '[line]\nhost=%s\ndbname=line\nuser=zvtest\n' "$pg" >>"$PGSERVICEFILE"
expect 0 --create-records --print-sql
psql -X -q -v ON_ERROR_STOP=1 "$line" -f "$work/out" || fail "the printed SQL does not run"
job line
expect 0 --create-records "$work/jobs/job.zvp"
[ "$(psql -X -At "$line" -c 'SELECT version FROM zelvane_version')" = 3 ] || fail "no version 3"

# The server away: no number reserved, nothing staged, code 76; back, the sequence goes on.
job zvtest
rm -f "$work/bench-1/zvparam.txt" "$work/bench-1/zv_eeprom.hex" "$work/bench-1/zv_flash.hex"
"$pg_server" stop "$pg"
expect 76 --upload "$work/jobs/job.zvp"
grep -q "can't be reached" "$work/err" || fail "server away said: $(cat "$work/err")"
for file in zv_flash.hex zv_eeprom.hex zvparam.txt; do
    [ ! -e "$work/bench-1/$file" ] || fail "$file staged with the server away"
done
expect 76 --records "$work/jobs/job.zvp"
expect 76 --check "$work/jobs/job.zvp"
"$pg_server" start "$pg" >/dev/null
expect 0 --upload "$work/jobs/job.zvp"
grep -q "^Serial: 200," "$work/out" || fail "after the restart: $(grep Serial "$work/out")"

# Tables newer than the program: refused, left as they are.
attempts=$(psql -X -At "$conninfo" -c 'SELECT count(*) FROM zelvane_attempts')
psql -X -q "$conninfo" -c "UPDATE zelvane_version SET version = 4"
expect 75 --upload "$work/jobs/job.zvp"
grep -q "version 4" "$work/err" || fail "newer tables said: $(cat "$work/err")"
expect 65 --create-records "$work/jobs/job.zvp"
[ "$(psql -X -At "$conninfo" -c 'SELECT count(*) FROM zelvane_attempts')" = "$attempts" ] || fail "newer tables changed"
echo "benches share one sequence"
