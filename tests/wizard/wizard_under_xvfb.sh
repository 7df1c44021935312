#!/usr/bin/env bash
# Starts the real program from its output folder on a virtual X display and walks it as a
# user would: the welcome window comes up at its size, "Next >" brings the device window,
# "Cancel" asks the quit question, and Yes ends the program with exit code 0.
set -euo pipefail
dist=$(cd "$1" && pwd)

if [ "${2:-}" != --inside ]; then
    for tool in xvfb-run xdotool xwininfo; do
        command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
    done
    exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$dist" --inside
fi

cd "$dist"
./zelvane &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

window() {
    timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1
}
client_size() {
    xwininfo -id "$1" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}'
}
click() {
    xdotool mousemove --sync --window "$1" "$2" "$3" click 1
}

welcome=$(window "ST7 Zelvane - Welcome")
[ "$(client_size "$welcome")" = 438x300 ] || { echo "welcome window is $(client_size "$welcome")"; exit 1; }

click "$welcome" 317 284
device=$(window "ST7 Zelvane - Device Selection")
[ "$(client_size "$device")" = 439x301 ] || { echo "device window is $(client_size "$device")"; exit 1; }

click "$device" 397 284
confirm=$(window "Confirm")
xdotool windowfocus --sync "$confirm" key Return

for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "the program did not end after Yes"
    exit 1
fi
trap - EXIT
wait "$pid"
echo "walked the real program: welcome, device, quit"
