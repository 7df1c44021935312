#!/usr/bin/env bash
# Walks a whole job through the real program on a virtual X display, with the mouse and the
# keyboard only: a copy of the output folder is the program's folder and start directory.
# First run: device, both images, a changed option, LPT 2 and an on-time, "Upload" (the
# loader's console comes up and is closed with OK), then "Save..." and "Exit". Checked: the
# echo file's line, the staged images byte for byte and the job that reached the programmer
# folder. Second run: "Browse..." restores the profile, the EEPROM image included, the same
# port and on-time, "Upload" again: the same command line and programmer content, now the
# second transfer. Third run: the profile named on the command line, walked and uploaded the
# same way. Fourth run: the same job with the keyboard alone under GTK's theme, quit with Esc.
# Then the same job as "zelvane --upload" with no display gives the same echo file, staged
# images and programmer content.
# Last, a file that is no profile, named on the command line, brings up the error box in
# front of the welcome window.
set -euo pipefail
dist=$(cd "$1" && pwd)

source "$(dirname "$0")/../own_environment.sh"
needs xdotool xwininfo cmp
source "$(dirname "$0")/../xvfb_walk.sh"
own_environment --display "$0" "$@"
TMPDIR_KEEP=${TMPDIR:-/tmp}
folder="$work/Zelvane folder"
pid=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
}

mkdir "$folder"
cp "$dist/zelvane" "$dist/zelvane-windows" "$dist/ZVSEND" "$dist/devices.ini" "$dist/HELPFILE.HLP" \
    "$folder/"
cp -r "$dist/examples" "$folder/examples"
cd "$folder"
flash_image="$folder/examples/blink.s19"
eeprom_image="$folder/examples/eeprom.hex"
profile="$folder/job.zvp"
programmer="$folder/zelvane-programmer"

fail() {
    echo "FAILED: $*" >&2
    if import -window root "$TMPDIR_KEEP/zelvane-job-failure.png" 2>/dev/null; then
        echo "screen saved to $TMPDIR_KEEP/zelvane-job-failure.png" >&2
    fi
    exit 1
}

gone() {
    for _ in $(seq 200); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.05
    done
    fail "window \"$1\" is still there"
}
# Clicks into a field, replaces its text with what the user types.
type_into() {
    xdotool windowfocus --sync "$1"
    click "$1" "$2" "$3"
    xdotool key ctrl+a BackSpace
    xdotool type --delay 5 "$4"
}
next() {
    click_for "$1" 317 284 "$2"
}
start_program() {
    ./zelvane >"$work/zelvane.log" 2>&1 &
    pid=$!
}
wait_for_file_content() {
    for _ in $(seq 300); do
        [ "$(cat "$1" 2>/dev/null)" = "$2" ] && return 0
        sleep 0.05
    done
    fail "$1 holds \"$(cat "$1" 2>/dev/null)\", not \"$2\""
}

# "Exit" on the upload window, Yes to the quit question: the program ends with exit code 0.
quit_program() {
    local confirm
    confirm=$(click_for "$1" 317 284 Confirm)
    xdotool windowfocus --sync "$confirm" key Return
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "the program did not end after Yes"
    wait "$pid" || fail "the program ended with exit code $?"
    pid=
}

# From the port window to the end of the upload: LPT 2, an on-time of 7 s, "Upload", and the
# console closed with OK once the loader has finished.
port_and_upload() {
    local port=$1 transfer=$2
    click "$port" 206 84
    type_into "$port" 200 179 7
    local upload
    upload=$(next "$port" "ST7 Zelvane - Upload and setting saving")
    local console
    console=$(click_for "$upload" 205 204 ZVSEND)
    wait_for_file_content "$programmer/transfers.txt" "$transfer"
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name '^ZVSEND$' >/dev/null 2>&1 || break
        xdotool windowfocus --sync "$console" key Return 2>/dev/null || true
        sleep 0.1
    done
    gone ZVSEND
    echo "$upload"
}

# From the welcome window with a restored job to the end of its upload: every window keeps
# what the profile set, the EEPROM image too, as the device stays the same.
upload_restored() {
    local welcome device images options1 options2 port
    welcome=$(window "ST7 Zelvane - Welcome")
    device=$(next "$welcome" "ST7 Zelvane - Device Selection")
    images=$(next "$device" "ST7 Zelvane - Device file selection")
    options1=$(next "$images" "ST7 Zelvane - Option bytes selection 1")
    options2=$(next "$options1" "ST7 Zelvane - Option byte selection 2")
    port=$(next "$options2" "ST7 Zelvane - Port selection and timing")
    port_and_upload "$port" "$1"
}

# LPT 2, "Clock Filter Enabled" ticked on top of the initial options, 7 s on-time.
expected_line="ZVSEND  LPT=01 HVER=01 SVER=24 INTERNALE2 BOOTBLOCK=06 STFIX DEVICE=ST7FLITE39F2"
expected_line+=" FFILE=zv_flash.hex EFILE=zv_eeprom.hex RAW=050300FC6D RAW=11014B RAW=0F011C"
expected_line+=" RAW=0D041004FF00"
check_upload() {
    [ "$(od -An -tx1 zvparam.txt | tr -d ' \n')" = "$(printf '%s\r\n' "$expected_line" | od -An -tx1 | tr -d ' \n')" ] \
        || fail "zvparam.txt holds: $(cat -A zvparam.txt)"
    cmp zv_flash.hex "$flash_image" || fail "zv_flash.hex differs from blink.s19"
    cmp zv_eeprom.hex "$eeprom_image" || fail "zv_eeprom.hex differs from eeprom.hex"
    for file in flash.bin eeprom.bin job.txt; do
        [ -s "$programmer/$file" ] || fail "the programmer has no $file"
    done
    grep -qx "Device=ST7FLITE39F2" "$programmer/job.txt" || fail "job.txt names another device"
    grep -qx "Port=01" "$programmer/job.txt" || fail "job.txt names another port"
}

# First run: the whole job by hand.
start_program
welcome=$(window "ST7 Zelvane - Welcome")
device=$(next "$welcome" "ST7 Zelvane - Device Selection")
click "$device" 300 60
xdotool windowfocus --sync "$device"
xdotool type --delay 20 ST7FLITE39F2
images=$(next "$device" "ST7 Zelvane - Device file selection")
type_into "$images" 300 74 "$flash_image"
type_into "$images" 300 170 "$eeprom_image"
options1=$(next "$images" "ST7 Zelvane - Option bytes selection 1")
click "$options1" 200 184
options2=$(next "$options1" "ST7 Zelvane - Option byte selection 2")
port=$(next "$options2" "ST7 Zelvane - Port selection and timing")
upload=$(port_and_upload "$port" 1)
check_upload
cp "$programmer/job.txt" "$work/job1.txt"
cp "$programmer/flash.bin" "$work/flash1.bin"
cp "$programmer/eeprom.bin" "$work/eeprom1.bin"

save=$(click_for "$upload" 397 284 "Save As")
xdotool windowfocus --sync "$save"
xdotool key ctrl+a BackSpace
xdotool type --delay 5 job
xdotool key Return
gone "Save As"
for _ in $(seq 100); do
    grep -q "^OptionBytes=" "$profile" 2>/dev/null && break
    sleep 0.05
done
grep -q "^OptionBytes=" "$profile" 2>/dev/null || fail "no profile was saved"
grep -qF "FlashFile=$(realpath "$flash_image")" "$profile" \
    || fail "the profile does not name the flash image chosen"

quit_program "$upload"

# Second run: the job restored from the profile.
rm zvparam.txt
start_program
welcome=$(window "ST7 Zelvane - Welcome")
open=$(click_for "$welcome" 397 100 Open)
xdotool windowfocus --sync "$open"
xdotool key ctrl+a BackSpace
xdotool type --delay 5 "$profile"
xdotool key Return
gone Open
upload=$(upload_restored 2)
check_upload
cmp "$programmer/job.txt" "$work/job1.txt" || fail "the second job differs"
cmp "$programmer/flash.bin" "$work/flash1.bin" || fail "the second flash image differs"
cmp "$programmer/eeprom.bin" "$work/eeprom1.bin" || fail "the second EEPROM image differs"

quit_program "$upload"

# Third run: the profile named on the command line.
rm zvparam.txt
./zelvane "$profile" >"$work/zelvane.log" 2>&1 &
pid=$!
upload=$(upload_restored 3)
check_upload
cmp "$programmer/job.txt" "$work/job1.txt" || fail "the third job differs"
quit_program "$upload"

# Fourth run: the same job with the keyboard alone, under GTK's platform theme on a GNOME
# desktop, whose Enter would tick a box as Space does. Focus starts on each window's first
# field or choice ("Next >" on the welcome window, "Upload" on the last); Enter presses
# "Next >" ("Upload" last) or the focused button and changes no choice, Esc asks to quit.
rm zvparam.txt
QT_QPA_PLATFORMTHEME=gtk3 XDG_CURRENT_DESKTOP=GNOME ./zelvane >"$work/zelvane.log" 2>&1 &
pid=$!
welcome=$(window "ST7 Zelvane - Welcome")
xdotool windowfocus --sync "$welcome" key Return
device=$(window "ST7 Zelvane - Device Selection")
xdotool windowfocus --sync "$device"
xdotool type --delay 20 ST7FLITE39F2
xdotool key Return
images=$(window "ST7 Zelvane - Device file selection")
xdotool windowfocus --sync "$images"
xdotool type --delay 5 "$flash_image"
xdotool key Tab Tab Tab  # past "Browse..." and "View"
xdotool type --delay 5 "$eeprom_image"
xdotool key Return
options1=$(window "ST7 Zelvane - Option bytes selection 1")
# "Clock Filter Enabled" ticked with Space; Enter on it goes on and leaves it ticked.
xdotool windowfocus --sync "$options1" key Tab Tab Tab space Return
options2=$(window "ST7 Zelvane - Option byte selection 2")
xdotool windowfocus --sync "$options2" key Return
port=$(window "ST7 Zelvane - Port selection and timing")
xdotool windowfocus --sync "$port" key Down Tab ctrl+a BackSpace
xdotool type --delay 5 7
xdotool key Return
upload=$(window "ST7 Zelvane - Upload and setting saving")
xdotool windowfocus --sync "$upload" key Return
console=$(window ZVSEND)
wait_for_file_content "$programmer/transfers.txt" 4
for _ in $(seq 100); do
    xdotool search --onlyvisible --name '^ZVSEND$' >/dev/null 2>&1 || break
    xdotool windowfocus --sync "$console" key Return 2>/dev/null || true
    sleep 0.1
done
gone ZVSEND
check_upload
cmp "$programmer/job.txt" "$work/job1.txt" || fail "the keyboard's job differs"
xdotool windowfocus --sync "$upload" key Escape
confirm=$(window Confirm)
xdotool windowfocus --sync "$confirm" key Return
for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
wait "$pid" || fail "the program ended with exit code $? after Esc and Yes"
pid=

# The same job without any window, from a profile naming the chosen images.
printf '[Details]\r\nDeviceName=ST7FLITE39F2\r\nFlashFile=%s\r\nEEPROMFile=%s\r\n%s\r\n' \
    "$flash_image" "$eeprom_image" "$(grep -a '^OptionBytes=' "$profile" | tr -d '\r')" >direct.zvp
rm zvparam.txt zv_flash.hex zv_eeprom.hex
env -u DISPLAY -u QT_QPA_PLATFORM ./zelvane --upload direct.zvp --port 2 --on-time 7 >"$work/batch.log" 2>&1 \
    || fail "the command-line upload ended with $?: $(cat "$work/batch.log")"
check_upload
cmp "$programmer/job.txt" "$work/job1.txt" || fail "the command-line job differs"
cmp "$programmer/flash.bin" "$work/flash1.bin" || fail "the command-line flash image differs"
cmp "$programmer/eeprom.bin" "$work/eeprom1.bin" || fail "the command-line EEPROM image differs"
[ "$(cat "$programmer/transfers.txt")" = 5 ] || fail "the command-line job was not the fifth transfer"

# A file that is no profile: the error box, in front of the welcome window.
./zelvane examples/README.txt >"$work/zelvane.log" 2>&1 &
pid=$!
welcome=$(window "ST7 Zelvane - Welcome")
box=$(window Error)
viewable "$welcome" || fail "the welcome window is not showing behind the box"
xdotool windowfocus --sync "$box" key Return
gone Error
viewable "$welcome" || fail "the welcome window went with the box"
kill -TERM "$pid"
wait "$pid" || true
pid=
echo "walked three uploads through the real program and one from its command line: $(tr -d '\r' < zvparam.txt)"
