#!/usr/bin/env bash
# Whole uploads whose record and exit code must say what happened: stopped by a signal while
# the loader runs or while waiting for its turn, with a serial and without; a reader of the
# report that goes away (| head -1); standard output on a full device (/dev/full).
set -euo pipefail
source "$(dirname "$0")/serialised_job.sh"

pid=
trap '[ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT

# last_result PROFILE: the result column of the job's last record.
last_result() {
    ./zelvane --records "$1" | tail -n 1 | tr -d '\r' | awk -F, '{ print $NF }'
}

# wait_for FILE [TEXT]: until FILE exists (and holds TEXT), for up to 10 s.
wait_for() {
    for _ in $(seq 200); do
        if [ -e "$1" ] && { [ -z "${2:-}" ] || grep -q "$2" "$1"; }; then return 0; fi
        sleep 0.05
    done
    fail "$1 never came${2:+ with \"$2\"}"
}

standin() {
    printf '#!/bin/sh\n%s\n' "$1" >ZVSEND
    chmod +x ZVSEND
}

job serial.zvp Memory=EEPROM Address=0x10FE Format=BE Size=2 Start=1
{ printf '[Details]\r\nDeviceName=ST7FLITE39F2\r\nFlashFile=examples/blink.s19\r\n'
  printf 'EEPROMFile=\r\nOptionBytes=64749\r\n'; } >plain.zvp

# A signal stops the loader, the record says "stopped", then the signal ends zelvane as usual.
# (A background job of a script ignores SIGINT from its start, so Ctrl+C is SIGINT's unit test.)
for profile in serial.zvp plain.zvp; do
    for signal in TERM HUP; do
        standin ': >started; exec sleep 30'
        rm -f started
        ./zelvane --upload "$profile" >"$work/out" 2>"$work/err" &
        pid=$!
        wait_for started
        kill -"$signal" "$pid"
        code=0
        wait "$pid" || code=$?
        pid=
        [ "$code" = $((128 + $(kill -l "$signal"))) ] || fail "$profile, SIG$signal: ended with $code"
        [ "$(last_result "$profile")" = stopped ] ||
            fail "$profile, SIG$signal: the record says $(last_result "$profile")"
    done
done

# Stopped while another upload holds the folder (this script, through descriptor 9, which the
# upload doesn't inherit): nothing staged, and the record says so.
rm -f zv_flash.hex zv_eeprom.hex zvparam.txt
exec 9>.zv_upload.lock
flock 9
for profile in serial.zvp plain.zvp; do
    ./zelvane --upload "$profile" >"$work/out" 2>"$work/err" 9>&- &
    pid=$!
    wait_for "$work/err" "Waiting for another upload"
    kill -TERM "$pid"
    code=0
    wait "$pid" || code=$?
    pid=
    [ "$code" = 143 ] || fail "$profile, stopped waiting: ended with $code"
    [ "$(last_result "$profile")" = stopped ] || fail "$profile, stopped waiting: $(last_result "$profile")"
    [ ! -e zvparam.txt ] && [ ! -e zv_flash.hex ] || fail "$profile was staged though stopped waiting"
done
exec 9>&-

# The reader goes after the first line: the upload goes on to its end and its record, and the
# lost report shows in the code.
standin 'sleep 0.5; echo "loaded"'
code=0
./zelvane --upload serial.zvp 2>"$work/err" | head -n 1 >"$work/first" || code=$?
[ "$code" = 74 ] || fail "| head -1 ended the upload with $code: $(cat "$work/err")"
grep -q "^zelvane: Cannot write to standard output" "$work/err" || fail "| head -1 said: $(cat "$work/err")"
grep -q "^Serial: " "$work/first" || fail "| head -1 read: $(cat "$work/first")"
[ "$(last_result serial.zvp)" = done ] || fail "| head -1 left the record: $(last_result serial.zvp)"

# Output onto a full device: every command says so and fails; the upload still records "done".
while IFS='|' read -r args; do
    read -ra words <<<"$args"
    code=0
    ./zelvane "${words[@]}" >/dev/full 2>"$work/err" || code=$?
    [ "$code" = 74 ] || fail "zelvane $args >/dev/full ended with $code: $(cat "$work/err")"
    grep -q "^zelvane: Cannot write to standard output" "$work/err" ||
        fail "zelvane $args >/dev/full said: $(cat "$work/err")"
done <<'CASES'
--records serial.zvp
--check serial.zvp --json
--check serial.zvp
--map serial.zvp
--help
--upload plain.zvp
CASES
[ "$(last_result plain.zvp)" = done ] || fail "the upload onto /dev/full recorded $(last_result plain.zvp)"
echo "records and codes tell what happened"
