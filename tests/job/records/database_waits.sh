#!/usr/bin/env bash
# The shared database as a bench meets it, against a server this script starts: a profile that
# names more than a service is refused without any connection (a listener sees none); refused
# logins, a missing password and an unknown database each say so; a row held by another
# session, and a server that stops answering before or while the loader runs, end the upload
# within the limit, nothing staged in the first cases and the number burned in the last.
set -euo pipefail
pg_server=$(cd "$(dirname "$0")" && pwd)/pg_server.sh
source "$(dirname "$0")/../serialised_job.sh"
unset PGPASSWORD PGSERVICE PGDATABASE PGHOST PGHOSTADDR PGPORT PGUSER PGPASSFILE PGSYSCONFDIR PGOPTIONS
# Apart from $work: as root the server runs as the postgres user, who must reach its folder.
pg=$(mktemp -d)
listener=
held=
finish() {
    [ -z "$listener" ] || kill "$listener" 2>/dev/null || true
    [ -z "$held" ] || kill "$held" 2>/dev/null || true
    [ ! -f "$pg/data/postmaster.pid" ] || kill -CONT "$(head -n 1 "$pg/data/postmaster.pid")" \
        $(ps -o pid= --ppid "$(head -n 1 "$pg/data/postmaster.pid")") 2>/dev/null || true
    "$pg_server" stop "$pg" 2>/dev/null || true
    rm -rf "$work" "$pg"
}
trap finish EXIT
conninfo=$("$pg_server" start "$pg")
export PGSERVICEFILE=$pg/pg_service.conf
printf 'Memory=EEPROM\nAddress=0x10FE\nFormat=BE\nSize=2\nStart=100\nOnFailure=Reuse\n' >"$work/keys"
mapfile -t keys <"$work/keys"

# profile FILE DATABASE: the example job numbered in the shared database, its sequence named.
profile() {
    {
        printf '[Details]\r\nDeviceName=ST7FLITE39F2\r\nFlashFile=examples/blink.s19\r\n'
        printf 'EEPROMFile=examples/eeprom.hex\r\nOptionBytes=64749\r\n[Serial]\r\n'
        printf '%s\r\n' "${keys[@]}" "Sequence=board" "Database=$2"
    } >"$1"
}

# expect CODE LIMIT_S ARGS...: ends with CODE within LIMIT_S seconds; output in out and err.
expect() {
    local expected=$1 limit=$2 code=0 began
    shift 2
    began=$(date +%s)
    ./zelvane "$@" >out 2>err || code=$?
    [ "$code" = "$expected" ] || fail "zelvane $* ended with $code, not $expected: $(cat err)"
    [ $(($(date +%s) - began)) -le "$limit" ] || fail "zelvane $* took $(($(date +%s) - began)) s"
}
staged() { [ -e zvparam.txt ] || [ -e zv_flash.hex ] || [ -e zv_eeprom.hex ]; }
unstage() { rm -f zvparam.txt zv_flash.hex zv_eeprom.hex; }

# --- A profile sets nothing but the service's name ---------------------------------------
# A server that is any address the profile chooses, with a password the bench would send.
python3 -c '
import socket, sys
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(8)
print(s.getsockname()[1], flush=True)
while True:
    c, _ = s.accept(); print("connected", flush=True); c.close()
' >"$work/listened" &
listener=$!
for _ in $(seq 50); do [ -s "$work/listened" ] && break; sleep 0.1; done
port=$(head -n 1 "$work/listened")
printf '[line]\nhost=%s\ndbname=postgres\nuser=zvtest\n' "$pg" >>"$PGSERVICEFILE"
export PGPASSWORD=S3cr3t-x
for database in "host=127.0.0.1 port=$port dbname=postgres" \
    "service=line hostaddr=127.0.0.1 port=$port" "line options='-c search_path=pg_temp'" \
    "service=line passfile=$work/pgpass" "postgresql://zvtest@127.0.0.1:$port/postgres" \
    "elsewhere"; do
    profile refused.zvp "$database"
    for command in --check --upload; do
        expect 65 5 "$command" refused.zvp
        grep -q "Database" err || fail "$command of Database=$database said: $(cat err)"
        ! staged || fail "Database=$database staged a job"
    done
done
grep -q "read: $PGSERVICEFILE" err || fail "an undefined service did not name the files read: $(cat err)"
unset PGPASSWORD
! grep -q connected "$work/listened" || fail "a refused profile connected"

# --- Each login problem says its own ------------------------------------------------------
psql -X -q "$conninfo" -c "CREATE ROLE ann LOGIN PASSWORD 'right-one'; CREATE ROLE bob LOGIN PASSWORD 'other'"
sed -i "1i local all ann,bob scram-sha-256" "$pg/data/pg_hba.conf"
psql -X -q "$conninfo" -c "SELECT pg_reload_conf()" >/dev/null
printf '*:*:*:ann:wrong-one\n' >"$HOME/.pgpass"
chmod 0600 "$HOME/.pgpass"
printf '[ann]\nhost=%s\ndbname=postgres\nuser=ann\n[bob]\nhost=%s\ndbname=postgres\nuser=bob\n[typo]\nhost=%s\ndbname=prodution\nuser=zvtest\n' \
    "$pg" "$pg" "$pg" >>"$PGSERVICEFILE"
said=()
for service in ann bob typo; do
    profile "$service.zvp" "$service"
    expect 75 10 --upload "$service.zvp"
    ! staged || fail "the job of service $service was staged"
    said+=("$(head -n 1 err)")
done
grep -q "refused the login" <<<"${said[0]}" || fail "wrong password said: ${said[0]}"
grep -q "has none" <<<"${said[1]}" || fail "missing password said: ${said[1]}"
grep -q "does not exist" <<<"${said[2]}" || fail "unknown database said: ${said[2]}"

# --- A row held by another session ----------------------------------------------------------
profile board.zvp line
expect 0 10 --start-sequence board.zvp
expect 0 10 --upload board.zvp
grep -q "^Serial: 100," out || fail "first upload: $(cat out)"
# As an administrator's psql would hold it, open, until this script ends it.
mkfifo "$work/psql"
psql -X -q "$conninfo" <"$work/psql" >/dev/null &
held=$!
exec 9>"$work/psql"
echo "BEGIN; SELECT 1 FROM public.zelvane_sequences FOR UPDATE;" >&9
sleep 1
unstage
expect 76 40 --upload board.zvp
grep -q "held by another session" err || fail "a held row said: $(cat err)"
grep -q "waiting for the records database" err || fail "the wait was not told: $(cat err)"
! staged || fail "staged while the row was held"
echo "ROLLBACK;" >&9
exec 9>&-
wait "$held" || true
held=

# --- The server stops answering ---------------------------------------------------------------
server_signal() {
    local postmaster
    postmaster=$(head -n 1 "$pg/data/postmaster.pid")
    kill "-$1" "$postmaster" $(ps -o pid= --ppid "$postmaster")
}
server_signal STOP
unstage
expect 76 40 --upload board.zvp
grep -q "does not answer" err || fail "a silent server was not told: $(cat err)"
! staged || fail "staged with the server silent"
# SIGTERM ends that wait at once, as it ends a loader, nothing staged.
./zelvane --upload board.zvp >out 2>err &
waiter=$!
for _ in $(seq 200); do grep -q "waiting for the records database" err && break; sleep 0.1; done
grep -q "waiting for the records database" err || fail "the wait was not told: $(cat err)"
began=$(date +%s)
kill -TERM "$waiter"
code=0
wait "$waiter" || code=$?
[ "$code" = 143 ] || fail "a wait ended by SIGTERM ended with $code: $(cat err)"
[ $(($(date +%s) - began)) -le 5 ] || fail "SIGTERM took $(($(date +%s) - began)) s to end the wait"
! staged || fail "staged after SIGTERM"
server_signal CONT

# While the loader runs: the board is programmed, its number stays burned.
mv ZVSEND ZVSEND.real
printf '#!/bin/sh\npostmaster=$(head -n 1 %s/data/postmaster.pid)\nkill -STOP $postmaster $(ps -o pid= --ppid $postmaster)\nexec "$(dirname "$0")/ZVSEND.real" "$@"\n' "$pg" >ZVSEND
chmod +x ZVSEND
expect 76 45 --upload board.zvp
serial=$(sed -n 's/^Serial: \([0-9]*\),.*/\1/p' out)
[ -n "$serial" ] || fail "no serial before the loader: $(cat out)"
grep -q "stays reserved" err || fail "the lost result was not told: $(cat err)"
server_signal CONT
# The stopped bench's session ends once its server notices, and with it the reservation's lock.
sleep 2
mv ZVSEND.real ZVSEND
expect 0 20 --upload board.zvp
next=$(sed -n 's/^Serial: \([0-9]*\),.*/\1/p' out)
[ "$next" -gt "$serial" ] || fail "serial $serial was handed out again"
[ "$(psql -X -At "$conninfo" -c "SELECT state FROM zelvane_numbers WHERE value = lpad('$serial', 20, '0')")" = burned ] ||
    fail "serial $serial is not burned"
echo "database waits: ok"
