#!/usr/bin/env bash
# Uploads from one program folder at the same time: two different jobs started together, round
# after round, each run must have transferred its own job's image (the loader reports the
# checksum of what it read). One that finds the folder busy says so on stderr and waits, stages
# nothing meanwhile, and still ends on SIGTERM. Staged images never appear half-written.
set -euo pipefail
dist=$(cd "$1" && pwd)
source "$(dirname "${BASH_SOURCE[0]}")/../test_basics.sh"
rounds=${2:-40}
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
needs srec_cat flock

work=$(mktemp -d)
holder=
finish() {
    if [ -n "$holder" ]; then kill "$holder" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap finish EXIT
export HOME="$work/home" ZELVANE_PROGRAMMER_DIR="$work/programmer"
mkdir "$HOME"
folder="$work/folder"
mkdir "$folder"
cp "$dist/zelvane" "$dist/ZVSEND" "$dist/devices.ini" "$folder/"
cd "$folder"


# Full 60 KB flash images, so that a loader reading while another job is staged would notice.
srec_cat -generate 0x1000 0x10000 -repeat-string "job A " -o a.s19 -header A
srec_cat -generate 0x1000 0x10000 -repeat-string "other job B" -o b.s19 -header B
for job in a b; do
    printf '[Details]\r\nDeviceName=ST72F321R9\r\nFlashFile=%s\r\nEEPROMFile=\r\nOptionBytes=64749\r\n' \
        "$folder/$job.s19" >"$job.zvp"
done

checksum_of() {
    sed -n 's/^Flash image: zv_flash.hex, .*, checksum \(0x[0-9A-F]*\)$/\1/p' "$1"
}
declare -A expected
for job in a b; do
    ./zelvane --upload "$job.zvp" >"$work/$job.out" 2>"$work/$job.err" || fail "$job alone: $(cat "$work/$job.out" "$work/$job.err")"
    expected[$job]=$(checksum_of "$work/$job.out")
    [ -n "${expected[$job]}" ] || fail "no checksum for $job: $(cat "$work/$job.out")"
done
[ "${expected[a]}" != "${expected[b]}" ] || fail "the two jobs have the same checksum"

for round in $(seq "$rounds"); do
    ./zelvane --upload a.zvp >"$work/a.out" 2>"$work/a.err" &
    a=$!
    ./zelvane --upload b.zvp >"$work/b.out" 2>"$work/b.err" &
    b=$!
    for job in a b; do
        code=0
        wait "${!job}" || code=$?
        [ "$code" = 0 ] || fail "round $round: job $job ended with $code: $(cat "$work/$job.out" "$work/$job.err")"
        got=$(checksum_of "$work/$job.out")
        [ "$got" = "${expected[$job]}" ] ||
            fail "round $round: job $job transferred checksum $got, not its own ${expected[$job]}"
    done
done

# hold_folder: another process takes the folder's turn and keeps it (as $holder).
hold_folder() {
    (
        exec 9>>.zv_upload.lock
        flock 9
        exec sleep 300
    ) &
    holder=$!
    for _ in $(seq 100); do
        flock -n .zv_upload.lock true || return 0
        sleep 0.05
    done
    fail "the folder could not be held"
}

# A busy folder: the upload says so, stages nothing while it waits, and goes on once free.
rm -f zv_flash.hex
hold_folder
# Emptied first: the job started in the background may open its file only after the first
# look, which would then read the last round's, where one job may have waited for the other.
: >"$work/a.err"
./zelvane --upload a.zvp >"$work/a.out" 2>"$work/a.err" &
waiter=$!
# Generous, for a loaded machine: the loop ends as soon as the line is there.
for _ in $(seq 600); do
    grep -q "^zelvane: Waiting for another upload from $folder/ to end" "$work/a.err" && break
    sleep 0.05
done
grep -q "^zelvane: Waiting for another upload from $folder/ to end" "$work/a.err" ||
    fail "a waiting upload said: $(cat "$work/a.err")"
[ ! -e zv_flash.hex ] || fail "an image was staged while another upload held the folder"
kill "$holder"
wait "$holder" 2>/dev/null || true
holder=
code=0
wait "$waiter" || code=$?
[ "$code" = 0 ] || fail "the waiting upload ended with $code: $(cat "$work/a.err")"
[ "$(checksum_of "$work/a.out")" = "${expected[a]}" ] || fail "the waiting upload sent another job"

# Waiting, it still ends on SIGTERM as the shell expects, having staged nothing.
rm -f zv_flash.hex
hold_folder
: >"$work/a.err"
./zelvane --upload a.zvp >"$work/a.out" 2>"$work/a.err" &
waiter=$!
for _ in $(seq 600); do
    grep -q "^zelvane: Waiting for another upload" "$work/a.err" && break
    sleep 0.05
done
kill -TERM "$waiter"
code=0
wait "$waiter" || code=$?
[ "$code" = 143 ] || fail "a waiting upload ended with $code after SIGTERM, not 143"
[ ! -e zv_flash.hex ] || fail "the stopped upload staged an image"
left=$(find . -maxdepth 1 -name '.zv_flash.hex.*')
[ -z "$left" ] || fail "a temporary staged file was left: $left"

echo "$rounds rounds of two jobs at once each transferred their own image; a busy folder waits"
