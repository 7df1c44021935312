#!/usr/bin/env bash
# The real program on a virtual X display, read as a screen reader reads it: over AT-SPI, on
# the accessibility bus of a private session. A job restored from a profile (read-out
# protection on, a good flash image, an EEPROM file that is no image) is walked window by
# window; the labels that carry a value announce the value itself: the profile loaded, the
# flash summary its address range, the EEPROM summary its fault, the option-bytes line on both
# option windows "FD ED", and the read-out notice its words.
set -euo pipefail
dist=$(cd "$1" && pwd)

# Debian's Python, which python3-gi serves, whatever other Python comes first on the path.
python=/usr/bin/python3
"$python" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null \
    || { echo "Python's AT-SPI bindings (gir1.2-atspi-2.0) are not installed"; exit 77; }
source "$(dirname "$0")/../own_environment.sh"
needs xdotool xwininfo
source "$(dirname "$0")/../xvfb_walk.sh"
own_environment --display "$0" "$@"
heard_labels="$(cd "$(dirname "$0")" && pwd)/heard_labels.py"
pid=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
}

cd "$dist"
printf '[Details]\r\nDeviceName=ST7FLITE39F2\r\nFlashFile=%s\r\nEEPROMFile=%s\r\nOptionBytes=%s\r\n' \
    "$dist/examples/blink.s19" "$dist/devices.ini" $((0xFDED)) >"$work/job.zvp"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 ./zelvane "$work/job.zvp" >"$work/zelvane.log" 2>&1 &
pid=$!

# heard TITLE: the labels of that window as they are announced, in $work/heard.
heard() {
    "$python" "$heard_labels" zelvane "$1" >"$work/heard" || fail "nothing heard of \"$1\""
}
# announces LINE: one label of the window last heard announces exactly LINE.
announces() {
    grep -qxF "$1" "$work/heard" || fail "no label announces \"$1\"; heard: $(cat "$work/heard")"
}

welcome=$(window "ST7 Zelvane - Welcome")
heard "ST7 Zelvane - Welcome"
announces "Loaded profile: job.zvp"
device=$(click_for "$welcome" 317 284 "ST7 Zelvane - Device Selection")
images=$(click_for "$device" 317 284 "ST7 Zelvane - Device file selection")
heard "ST7 Zelvane - Device file selection"
announces "S-record, 0xE000–0xE012 0xFFE0–0xFFFF, 51 bytes, fits the flash of ST7FLITE39F2; CRC-32 of flash 0xE000–0xFFFF, unused bytes 0xFF: 0xA85EA120; sum of the image's bytes: 0x000018C9"
announces "line 1: neither an S-record nor an Intel HEX file"

confirm=$(click_for "$images" 317 284 Confirm)
xdotool windowfocus --sync "$confirm" key Return
options1=$(window "ST7 Zelvane - Option bytes selection 1")
heard "ST7 Zelvane - Option bytes selection 1"
announces "Option bytes: FD ED"
announces "With read-out protection the device's memory can no longer be read back until it is erased."

options2=$(click_for "$options1" 317 284 "ST7 Zelvane - Option byte selection 2")
heard "ST7 Zelvane - Option byte selection 2"
announces "Option bytes: FD ED"

kill "$pid"
wait "$pid" || true
pid=
echo "a screen reader hears the summaries, the option bytes and the read-out notice"
