#!/usr/bin/env bash
# A serialised job uploaded by whole processes: one after another (each board's serial bytes
# in the programmer folder, each record's CRC-32 equal to srec_cat's of that upload's
# flash.bin and eeprom.bin), 2, 10 and 20 at once (distinct serials, no gaps, one record each),
# and killed with SIGKILL at random moments (no number twice, the store intact, the leftovers
# settled by the next upload).
set -euo pipefail
source "$(dirname "$0")/serialised_job.sh"

# crc FILE FIRST: the CRC-32 of a programmer file placed at FIRST, by srec_cat.
crc() {
    local size
    size=$(stat -c %s "$1")
    srec_cat "$1" -binary -offset "$2" -crc32-b-e $(($2 + size)) \
        -crop $(($2 + size)) $(($2 + size + 4)) -o - -hex-dump 2>/dev/null |
        awk '{ printf "0x%s%s%s%s\n", $2, $3, $4, $5 }'
}

# field CSV NAME: one column of the records, by its header name, read by sqlite3's CSV reader.
field() {
    sqlite3 :memory: ".import --csv $1 records" "SELECT \"$2\" FROM records ORDER BY rowid"
}

# One after another: serial 4660, 4662, 4664 big-endian at flash 0xE100.
job seq.zvp Memory=Flash Address=0xE100 Format=BE Size=2 Start=4660 Step=2
for n in 0 1 2; do
    ./zelvane --upload seq.zvp >"$work/out" 2>"$work/err" || fail "upload $n: $(cat "$work/err")"
    expected=$(printf '%04X' $((4660 + 2 * n)))
    actual=$(od -An -tx1 -j $((0xE100 - 0xE000)) -N 2 zelvane-programmer/flash.bin | tr -d ' \n')
    [ "${actual^^}" = "$expected" ] || fail "board $n holds $actual, not $expected"
    ./zelvane --records seq.zvp >"$work/records.csv"
    [ "$(field "$work/records.csv" flash_crc32 | tail -n 1)" = "$(crc zelvane-programmer/flash.bin 0xE000)" ] ||
        fail "board $n: flash CRC-32 differs from srec_cat's"
    [ "$(field "$work/records.csv" eeprom_crc32 | tail -n 1)" = "$(crc zelvane-programmer/eeprom.bin 0x1000)" ] ||
        fail "board $n: EEPROM CRC-32 differs from srec_cat's"
    grep -q "^Flash: CRC-32 of flash 0xE000–0xFFFF, unused bytes 0xFF: $(crc zelvane-programmer/flash.bin 0xE000); sum of the image's bytes: 0x" "$work/out" ||
        fail "upload $n printed: $(cat "$work/out")"
done
[ "$(field "$work/records.csv" serial | tr '\n' ' ')" = "4660 4662 4664 " ] || fail "serials: $(cat "$work/records.csv")"
./zelvane --records seq.zvp --since 2999-01-01 >"$work/none.csv"
[ "$(wc -l <"$work/none.csv")" = 1 ] || fail "--since kept: $(cat "$work/none.csv")"

# At once: every run gets its own number, the numbers follow on without a gap, and each run
# leaves one record. A run that fails gives its number back, and a later run takes it.
for count in 2 10 20; do
    job "at-once-$count.zvp" Memory=EEPROM Address=0x1080 Format=DEC Size=6 Start=1 OnFailure=Reuse
    pids=()
    for _ in $(seq "$count"); do
        ./zelvane --upload "at-once-$count.zvp" >/dev/null 2>&1 &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid" || true; done
    ./zelvane --records "at-once-$count.zvp" >"$work/records.csv"
    [ "$(($(wc -l <"$work/records.csv") - 1))" = "$count" ] || fail "$count at once left: $(cat "$work/records.csv")"
    done_serials=$(paste -d' ' <(field "$work/records.csv" serial) <(field "$work/records.csv" result) |
        awk '$2 == "done" { print $1 }' | sort -n)
    [ -z "$(uniq -d <<<"$done_serials")" ] || fail "$count at once: a number done twice: $done_serials"
    states=$(sqlite3 "$store" "SELECT count(*), min(value), max(value),
        sum(state = 'reserved' OR state = 'loading') FROM zelvane_numbers
        WHERE sequence = 'at-once-$count'")
    IFS='|' read -r rows low high open <<<"$states"
    [ "$open" = 0 ] || fail "$count at once left reservations open: $states"
    [ "$((10#$high - 10#$low + 1))" = "$rows" ] || fail "$count at once left a gap: $states"
done

# Killed at random moments, many times: a number is never on two boards, the store stays
# sound, and the next upload settles what the killed ones left.
job kill.zvp Memory=Flash Address=0xE100 Format=LE Size=4 Start=1 OnFailure=Reuse
for round in $(seq 30); do
    ./zelvane --upload kill.zvp >/dev/null 2>&1 &
    pid=$!
    sleep "0.0$((RANDOM % 10))$((RANDOM % 10))"
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
done
[ "$(sqlite3 "$store" 'PRAGMA integrity_check')" = ok ] || fail "store not intact after kills"
./zelvane --upload kill.zvp >/dev/null 2>"$work/err" || fail "upload after kills: $(cat "$work/err")"
open=$(sqlite3 "$store" "SELECT count(*) FROM zelvane_numbers WHERE sequence = 'kill'
    AND state IN ('reserved', 'loading')")
[ "$open" = 0 ] || fail "$open reservations of killed uploads left open"
# A number the loader may have written is burned, so it can't reach a second board.
twice=$(sqlite3 "$store" "SELECT serial FROM zelvane_attempts WHERE sequence = 'kill' AND
    serial != '' AND (result = 'done' OR result LIKE '%may have written%')
    GROUP BY serial HAVING count(*) > 1")
[ -z "$twice" ] || fail "numbers on two boards: $twice"
echo "production line: ok"
