#!/usr/bin/env bash
# The disk holding the job's records fills up after its number was reserved, while the upload
# waits for the program folder: nothing is staged, the code is the one for a number that can't be
# had (75), and no message claims what didn't happen. A small tmpfs stands for the full disk, so
# this needs root (a mount namespace of its own); elsewhere it is skipped.
set -euo pipefail
if [ -z "${ZV_OWN_MOUNTS:-}" ]; then
    if [ "$(id -u)" != 0 ] || ! unshare -m true 2>/dev/null; then
        echo "skipped: mounting a small tmpfs needs root and a mount namespace"
        exit 77
    fi
    ZV_OWN_MOUNTS=1 exec unshare -m --propagation private bash "$0" "$@"
fi
source "$(dirname "$0")/serialised_job.sh"

pid=
trap '[ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null; umount "$work/jobs" 2>/dev/null; rm -rf "$work"' EXIT

mkdir jobs
mount -t tmpfs -o size=512k tmpfs jobs
# The job's numbers kept on that disk, beside the profile.
{
    printf '[Details]\r\nDeviceName=ST7FLITE39F2\r\nFlashFile=examples/blink.s19\r\n'
    printf 'EEPROMFile=\r\nOptionBytes=64749\r\n[Serial]\r\nMemory=EEPROM\r\nAddress=0x10FE\r\n'
    printf 'Format=BE\r\nSize=2\r\nStart=1\r\nSequence=full-disk\r\nStore=records.db\r\n'
} >jobs/serial.zvp
./zelvane --start-sequence jobs/serial.zvp >/dev/null 2>"$work/err" || fail "start: $(cat "$work/err")"
# The store exists with room to spare, as on a line that has uploaded before.
./zelvane --upload jobs/serial.zvp >/dev/null 2>"$work/err" || fail "first upload: $(cat "$work/err")"
rm -f zv_flash.hex zv_eeprom.hex zvparam.txt

# This script holds the program folder (descriptor 9, not inherited by the upload).
exec 9>.zv_upload.lock
flock 9
./zelvane --upload jobs/serial.zvp >"$work/out" 2>"$work/err" 9>&- &
pid=$!
for _ in $(seq 200); do
    grep -q "Waiting for another upload" "$work/err" && break
    sleep 0.05
done
grep -q "Waiting for another upload" "$work/err" || fail "the upload did not wait: $(cat "$work/err")"
dd if=/dev/zero of=jobs/filler bs=4k 2>/dev/null || true
exec 9>&-
code=0
wait "$pid" || code=$?
pid=
[ "$code" = 75 ] || fail "the upload ended with $code: $(cat "$work/err")"
grep -q "Nothing was staged or uploaded" "$work/err" || fail "it said: $(cat "$work/err")"
! grep -q "No serial number could be reserved" "$work/err" || fail "it said a number could not be reserved: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "it printed what it never staged: $(cat "$work/out")"
for file in zv_flash.hex zv_eeprom.hex zvparam.txt; do
    [ ! -e "$file" ] || fail "$file was staged"
done

# With room again, the number comes back by the job's rule and the record is settled.
rm jobs/filler
./zelvane --upload jobs/serial.zvp >"$work/out" 2>"$work/err" || fail "upload with room: $(cat "$work/err")"
grep -q "^Serial: 2," "$work/out" || fail "the next board got: $(cat "$work/out")"
echo "a disk full after the reservation stages nothing and says so"
