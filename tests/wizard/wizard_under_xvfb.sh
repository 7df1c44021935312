#!/usr/bin/env bash
# Starts the real program from its output folder on a virtual X display and walks it as a
# user would: the welcome window comes up at its size, "Next >" brings the device window,
# "Cancel" asks the quit question, and Yes ends the program with exit code 0.
set -euo pipefail
dist=$(cd "$1" && pwd)

source "$(dirname "$0")/../own_environment.sh"
needs xdotool xwininfo
source "$(dirname "$0")/../xvfb_walk.sh"
own_environment --display "$0" "$@"

cd "$dist"
./zelvane &
pid=$!
cleanup() {
    kill "$pid" 2>/dev/null || true
}

client_size() {
    xwininfo -id "$1" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}'
}

welcome=$(window "ST7 Zelvane - Welcome")
[ "$(client_size "$welcome")" = 438x300 ] || fail "welcome window is $(client_size "$welcome")"

device=$(click_for "$welcome" 317 284 "ST7 Zelvane - Device Selection")
[ "$(client_size "$device")" = 439x301 ] || fail "device window is $(client_size "$device")"

confirm=$(click_for "$device" 397 284 Confirm)
xdotool windowfocus --sync "$confirm" key Return

for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end after Yes"
wait "$pid" || fail "the program ended with exit code $?"
echo "walked the real program: welcome, device, quit"
