#!/usr/bin/env bash
# The production station of the real program on a virtual X display, driven by the keyboard
# alone: a released job with a serial number, three boards with Enter, Space and Enter, each
# transferred, numbered and counted; then Ctrl+Q ends the program with exit code 0.
set -euo pipefail
dist=$(cd "$1" && pwd)

source "$(dirname "$0")/../own_environment.sh"
needs xdotool xwininfo
source "$(dirname "$0")/../xvfb_walk.sh"
own_environment --display "$0" "$@"
pid=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
}

folder="$work/Zelvane folder"
mkdir "$folder"
cp "$dist/zelvane" "$dist/zelvane-windows" "$dist/ZVSEND" "$dist/devices.ini" "$dist/HELPFILE.HLP" \
    "$folder/"
cp -r "$dist/examples" "$folder/examples"
cd "$folder"
printf '[Details]\r\nDeviceName=ST7FLITE39F2\r\nFlashFile=examples/blink.s19\r\nEEPROMFile=\r\nOptionBytes=64749\r\n[Serial]\r\nMemory=EEPROM\r\nAddress=0x1000\r\nFormat=DEC\r\nSize=6\r\nStart=1042\r\nSequence=station-xvfb\r\n' >job.zvp
./zelvane --start-sequence job.zvp >"$work/sequence.log" || fail "--start-sequence: $(cat "$work/sequence.log")"
./zelvane --release job.zvp >"$work/release.log" || fail "--release: $(cat "$work/release.log")"

./zelvane --station job.zvp >"$work/station.log" 2>&1 &
pid=$!
station=$(window "Zelvane station - job.zvp")

passed() {
    for _ in $(seq 200); do
        ./zelvane --stats job.zvp >"$work/stats" 2>&1 || true
        grep -q "^Today: passed $1, failed 0, total $1, first-pass yield 100%$" "$work/stats" && return 0
        sleep 0.1
    done
    fail "after board $1: $(cat "$work/stats")"
}
board=0
for key in Return space Return; do
    board=$((board + 1))
    xdotool windowfocus --sync "$station" key "$key"
    passed "$board"
    [ "$(cat zelvane-programmer/transfers.txt)" = "$board" ] || fail "board $board was not transferred"
done
grep -q "^Serial: 1045, " <(./zelvane --check job.zvp) || fail "the serial did not move on"

xdotool windowfocus --sync "$station" key ctrl+q
for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "Ctrl+Q did not end the station"
wait "$pid" || fail "the station ended with exit code $?"
pid=
echo "programmed three boards from the station by keyboard alone"
