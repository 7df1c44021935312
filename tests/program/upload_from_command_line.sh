#!/usr/bin/env bash
# "zelvane --upload" as whole processes, with no display at all: a copy of the output folder is
# the program's folder and working directory. Checked: the help and exit codes, every refusal
# with its text and code and nothing staged, a good job reaching the programmer folder with the
# command line the windows compose for it, the loader's exit code passed on, code 70 when memory
# runs out or the windows program is missing, the windows program run by hand with a command,
# and a hung loader (with a child of its own, both deaf to SIGTERM) gone with its whole group
# after SIGTERM, and a loader and its child gone with zelvane killed by SIGKILL.
set -euo pipefail
dist=$(cd "$1" && pwd)
source "$(dirname "$0")/../own_environment.sh"
own_environment "$0" "$@"

pid=
cleanup() {
    if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
    if [ -s "$work/group" ]; then kill -KILL -- "-$(cat "$work/group")" 2>/dev/null || true; fi
}
folder="$work/Zelvane folder"
mkdir "$folder"
cp "$dist/zelvane" "$dist/ZVSEND" "$dist/devices.ini" "$folder/"
cp -r "$dist/examples" "$folder/examples"
cd "$folder"


# profile FILE DEVICE FLASH EEPROM OPTIONBYTES
profile() {
    printf '[Details]\r\nDeviceName=%s\r\nFlashFile=%s\r\nEEPROMFile=%s\r\nOptionBytes=%s\r\n' \
        "$2" "$3" "$4" "$5" >"$1"
}

# expect CODE ARGS...: runs the program, keeps its output in $work/out and $work/err.
expect() {
    local expected=$1 code=0
    shift
    ./zelvane "$@" >"$work/out" 2>"$work/err" || code=$?
    [ "$code" = "$expected" ] || fail "zelvane $* ended with $code, not $expected: $(cat "$work/err")"
}

nothing_staged() {
    for file in zv_flash.hex zv_eeprom.hex zvparam.txt zelvane-programmer; do
        [ ! -e "$file" ] || fail "$file is there after: $*"
    done
}

expect 0 --help
for code in 64 65 69 70 73 74 75 76 124 129 130 141 143; do
    grep -q "^  [0-9, ]*\b$code\b" "$work/out" || fail "--help does not document exit code $code"
done
expect 0 --version
grep -qx "zelvane [0-9]*\.[0-9]*\.[0-9]*" "$work/out" || fail "--version gave: $(cat "$work/out")"

# The command line loads no GUI library; windows are a program of its own, and a folder
# without it says so and ends with 70 rather than showing nothing.
if ldd ./zelvane | grep -q 'libQt'; then fail "zelvane links a GUI library: $(ldd ./zelvane)"; fi
expect 70
grep -q "zelvane-windows" "$work/err" || fail "a missing windows program was not named: $(cat "$work/err")"
expect 70 --station good.zvp
# Started by hand with a command, the windows program does what the command line does.
cp "$dist/zelvane-windows" .
for args in --version --bogus; do
    code=0
    ./zelvane-windows "$args" >"$work/windows-out" 2>&1 || code=$?
    expect "$code" "$args"
    cmp -s "$work/windows-out" <(cat "$work/out" "$work/err") \
        || fail "zelvane-windows $args: $(cat "$work/windows-out")"
done
# Handed a command by zelvane, it says the two disagree rather than hand it back.
code=0
ZELVANE_HANDED_OVER=1 ./zelvane-windows --version >"$work/out" 2>"$work/err" || code=$?
[ "$code" = 70 ] && [ ! -s "$work/out" ] && grep -q "zelvane-windows" "$work/err" \
    || fail "a handed-over command ended with $code: $(cat "$work/out" "$work/err")"
rm zelvane-windows

profile good.zvp ST7FLITE39F2 examples/blink.s19 examples/eeprom.hex 64621

# Bad arguments: code 64, the reason and the usage on stderr, nothing run.
while IFS='|' read -r args message; do
    read -ra words <<<"$args"
    expect 64 "${words[@]}"
    [ "$(head -n 1 "$work/err")" = "zelvane: $message" ] || fail "zelvane $args said: $(cat "$work/err")"
    grep -q "^Usage: zelvane" "$work/err" || fail "zelvane $args gave no usage"
    nothing_staged "$args"
done <<'CASES'
--bogus|unknown option '--bogus'
a.zvp b.zvp|only one profile can be opened, not 'b.zvp' as well
--upload good.zvp --port 4|--port must be 1, 2 or 3, not '4'
--upload good.zvp --on-time 64|--on-time must be 0 to 63 seconds, not '64'
--reset-delay=1 --upload=good.zvp|--reset-delay must be 2 to 85 microseconds, not '1'
good.zvp --port 2|--port is only for --upload and --check
--upload|--upload needs a profile file
--upload good.zvp --port 2 --port 2|--port can be given only once
--map good.zvp --port 2|--port is only for --upload and --check
--map good.zvp --upload good.zvp|--upload can't be combined with --map
--records good.zvp --since 2026-13-45|--since: there is no such date or time as '2026-13-45'
--records good.zvp --since 2026-12-16T24:61:61|--since: there is no such date or time as '2026-12-16T24:61:61'
CASES

# Refused jobs: code 65, what is wrong in terms of the files, nothing staged.
profile no-device.zvp ST7NOSUCH examples/blink.s19 "" 64749
printf '[Details]\r\nOptionBytes=64749\r\n' >keys-missing.zvp
profile no-flash.zvp ST7FLITE39F2 "" "" 64749
profile flash-missing.zvp ST7FLITE39F2 examples/nothing.s19 "" 64749
profile flash-not-hex.zvp ST7FLITE39F2 devices.ini "" 64749
profile eeprom-missing.zvp ST7FLITE39F2 examples/blink.s19 examples/nothing.hex 64749
profile no-eeprom-device.zvp ST72F324J6 examples/blink.s19 examples/eeprom.hex 64749
while IFS='|' read -r file message; do
    message=${message//FOLDER/$folder}
    expect 65 --upload "$file"
    # A message ending in * ends in the system's words for the error, which are not compared.
    [[ "$(head -n 1 "$work/err")" == "zelvane: "$message ]] || fail "$file was refused with: $(cat "$work/err")"
    [ ! -s "$work/out" ] || fail "$file printed: $(cat "$work/out")"
    nothing_staged "$file"
done <<'CASES'
examples/README.txt|"examples/README.txt" is not a Zelvane profile file.
missing.zvp|"missing.zvp" was not found.
examples|Cannot open file "examples". *
no-device.zvp|device "ST7NOSUCH" is not listed in FOLDER/devices.ini
keys-missing.zvp|device "ERROR" is not listed in FOLDER/devices.ini
no-flash.zvp|the profile names no flash image
flash-missing.zvp|flash image examples/nothing.s19: File not found
flash-not-hex.zvp|flash image devices.ini is not an S-record or Intel HEX file (it starts with neither S nor a colon)
eeprom-missing.zvp|EEPROM image examples/nothing.hex does not exist
no-eeprom-device.zvp|device "ST72F324J6" has no EEPROM for the image examples/eeprom.hex
CASES
# Started in another folder, it says where it looked for the catalogue and where to start.
code=0
(cd "$work" && "$folder/zelvane" --check "$folder/good.zvp") >"$work/out" 2>"$work/err" || code=$?
[ "$code" = 65 ] || fail "--check outside the program folder ended with $code"
[ "$(cat "$work/err")" = "zelvane: there is no device catalogue devices.ini in $work: start zelvane in its program's folder, or where the catalogue is" ] ||
    fail "--check outside the program folder said: $(cat "$work/err")"

# The map of the example job, and of an image that reaches below the flash; neither stages.
expect 0 --map good.zvp
cat >"$work/map" <<'MAP'
flash of ST7FLITE39F2, 0xE000–0xFFFF: blink.s19, S-record, 51 bytes
  0xE000–0xE012, 19 bytes, image
  0xE013–0xFFDF, 8141 bytes, unused
  0xFFE0–0xFFFF, 32 bytes, image
  0xFFE0–0xFFFF, interrupt vectors, 32 of 32 bytes set
MAP
head -n 5 "$work/out" | diff "$work/map" - || fail "--map gave another flash map"
grep -q "^EEPROM of ST7FLITE39F2, 0x1000–0x10FF: eeprom.hex, Intel HEX, " "$work/out" || fail "--map left out the EEPROM: $(cat "$work/out")"
# Each memory's checksums, in the words of --check, the CRC-32 equal to srec_cat's of the image
# filled with 0xFF over the memory.
srec_crc() {
    srec_cat "$1" -intel -fill 0xFF "$2" "$3" -crop "$2" "$3" -crc32-b-e "$3" -crop "$3" $(($3 + 4)) \
        -o - -hex-dump 2>/dev/null | awk '{ printf "0x%s%s%s%s\n", $2, $3, $4, $5 }'
}
grep -qx "  CRC-32 of flash 0xE000–0xFFFF, unused bytes 0xFF: $(srec_crc examples/blink.hex 0xE000 0x10000)" "$work/out" ||
    fail "--map gave another flash CRC-32: $(cat "$work/out")"
grep -qx "  CRC-32 of EEPROM 0x1000–0x10FF, unused bytes 0xFF: $(srec_crc examples/eeprom.hex 0x1000 0x1100)" "$work/out" ||
    fail "--map gave another EEPROM CRC-32: $(cat "$work/out")"
[ "$(grep -c "^  sum of the image's bytes: 0x[0-9A-F]\{8\}$" "$work/out")" = 2 ] || fail "--map left out a sum: $(cat "$work/out")"
# A job with a serial number shows its field in the memory it names.
{ cat good.zvp; printf '[Serial]\r\nMemory=EEPROM\r\nAddress=0x10FE\r\nFormat=BE\r\nSize=2\r\nStart=1\r\n'; } >serial.zvp
expect 0 --map serial.zvp
grep -qx "  0x10FE–0x10FF, serial number, 2 bytes" "$work/out" || fail "--map left out the serial's field: $(cat "$work/out")"
grep -qx "  sum of the image's bytes: 0x[0-9A-F]\{8\}, before the serial number is written" "$work/out" ||
    fail "--map gave the EEPROM's sum as if no serial were written: $(cat "$work/out")"
[ "$(grep -c "serial number" "$work/out")" = 2 ] || fail "--map marked the serial in the flash too: $(cat "$work/out")"
rm serial.zvp
printf 'S104DFFF001D\nS104FFFE00FE\n' >low.s19
profile low.zvp ST7FLITE39F2 low.s19 "" 64749
expect 65 --map low.zvp
grep -qx "  0xDFFF, 1 byte, outside the flash" "$work/out" || fail "--map hid the byte outside: $(cat "$work/out")"
expect 65 --map flash-missing.zvp
grep -q "^zelvane: .*nothing.s19" "$work/err" || fail "--map of a missing image said: $(cat "$work/err")"
nothing_staged "--map"
rm low.s19 low.zvp

# Anything unexpected in a command-line path ends with the reason and code 70, not an abort:
# here memory runs out while --map reads an image of 16 MiB. The address-space limit is the
# least a map of the small example job needs, found by halving, and 4 MiB besides.
map_within() {
    local code=0
    (ulimit -v "$1" && exec ./zelvane --map "$2") >"$work/out" 2>"$work/err" || code=$?
    echo "$code"
}
python3 - <<'IMAGE' >huge.s19
import sys
data, base = "AB" * 32, 37 + 0xAB * 32
sys.stdout.writelines("S325%08X%s%02X\n" % (a, data, 0xFF - (base + sum(a.to_bytes(4, "big"))) & 0xFF)
                      for a in range(0, 16 << 20, 32))
IMAGE
profile huge.zvp ST7FLITE39F2 huge.s19 "" 64749
low=1024 high=$((4 << 20))
[ "$(map_within "$high" good.zvp)" = 0 ] || fail "--map needs more than 4 GiB: $(cat "$work/err")"
while [ $((high - low)) -gt 1024 ]; do
    middle=$(((low + high) / 2))
    if [ "$(map_within "$middle" good.zvp)" = 0 ]; then high=$middle; else low=$middle; fi
done
[ "$(map_within $((high + 4096)) huge.zvp)" = 70 ] \
    || fail "--map short of memory did not end with 70: $(cat "$work/err")"
[ "$(wc -l <"$work/err")" = 1 ] && grep -q "^zelvane: ." "$work/err" \
    || fail "--map short of memory said: $(cat "$work/err")"
[ "$(map_within unlimited huge.zvp)" = 65 ] || fail "--map of the huge image: $(cat "$work/err")"
rm huge.s19 huge.zvp

# Good jobs with the real ZVSEND: the command lines are those the upload window composes for
# the same jobs (LPT 2, 7 s, "Clock Filter Enabled"; then everything at its initial value).
line() {
    [ "$(od -An -tx1 zvparam.txt | tr -d ' \n')" = "$(printf '%s\r\n' "$1" | od -An -tx1 | tr -d ' \n')" ] \
        || fail "zvparam.txt holds: $(cat -A zvparam.txt)"
}
expect 0 --upload good.zvp --port 2 --on-time 7
line "ZVSEND  LPT=01 HVER=01 SVER=24 INTERNALE2 BOOTBLOCK=06 STFIX DEVICE=ST7FLITE39F2 FFILE=zv_flash.hex EFILE=zv_eeprom.hex RAW=050300FC6D RAW=11014B RAW=0F011C RAW=0D041004FF00"
cmp zv_flash.hex examples/blink.s19 || fail "zv_flash.hex differs from blink.s19"
cmp zv_eeprom.hex examples/eeprom.hex || fail "zv_eeprom.hex differs from eeprom.hex"
grep -qF "Job transferred to $(pwd -P)/zelvane-programmer (transfer 1)" "$work/out" || fail "no report on stdout: $(cat "$work/out")"
[ ! -s "$work/err" ] || fail "stderr: $(cat "$work/err")"
grep -qx "Device=ST7FLITE39F2" zelvane-programmer/job.txt || fail "job.txt names another device"
grep -qx "Port=01" zelvane-programmer/job.txt || fail "job.txt names another port"
[ -s zelvane-programmer/flash.bin ] && [ -s zelvane-programmer/eeprom.bin ] || fail "the programmer lacks an image"

profile initial.zvp st7flite39f2 examples/blink.s19 "" 64749
rm zv_eeprom.hex
expect 0 --upload initial.zvp
line "ZVSEND  LPT=00 HVER=01 SVER=24 INTERNALE2 BOOTBLOCK=06 STFIX DEVICE=ST7FLITE39F2 FFILE=zv_flash.hex RAW=050300FCED RAW=11014B RAW=0F0104 RAW=0D041004FF00"
[ ! -e zv_eeprom.hex ] || fail "an EEPROM image was staged for a job without one"
[ "$(cat zelvane-programmer/transfers.txt)" = 2 ] || fail "the second job did not reach the programmer"

# Stand-in loaders: the exit code passes through, also of one killed by a signal.
standin() {
    printf '#!/bin/sh\n%s\n' "$1" >ZVSEND
    chmod +x ZVSEND
}
standin 'echo "failing: $*"; exit 7'
expect 7 --upload good.zvp
grep -q "^failing:  LPT=00 HVER=01" "$work/out" || fail "stand-in output: $(cat "$work/out")"
standin 'kill -SEGV $$'
expect 139 --upload good.zvp

rm ZVSEND
expect 69 --upload good.zvp
[ "$(cat "$work/err")" = "zelvane: ZVSEND was not found" ] || fail "missing loader: $(cat "$work/err")"

rm zvparam.txt
mkdir zvparam.txt
expect 73 --upload good.zvp
grep -q "^zelvane: Cannot create file \"$folder/zvparam.txt\"" "$work/err" || fail "echo file: $(cat "$work/err")"
rmdir zvparam.txt

# Past the file-size limit staging fails with 73 rather than the signal killing zelvane, and
# the image staged before stays whole.
# A full flash of ST7FLITE39F2 (8 KB, about 19 KB as S-records) against a 10 KB limit.
srec_cat -generate 0xE000 0x10000 -repeat-data 0x55 -o examples/big.s19 -Motorola
profile big.zvp ST7FLITE39F2 examples/big.s19 "" 64749
cp zv_flash.hex "$work/staged-before"
code=0
(ulimit -f 10 && exec ./zelvane --upload big.zvp) >"$work/out" 2>"$work/err" || code=$?
[ "$code" = 73 ] || fail "past the file-size limit zelvane ended with $code, not 73: $(cat "$work/err")"
cmp -s zv_flash.hex "$work/staged-before" || fail "the file-size limit left a cut zv_flash.hex"
[ -z "$(find . -maxdepth 1 -name '.zv_flash.hex.*')" ] || fail "a temporary staged file was left"

# The processes of group $1 that still run, from /proc (procps may be missing); zombies
# waiting for a reaper that inherited them don't count: they run nothing.
running_in_group() {
    local stat fields state pgrp
    for stat in /proc/[0-9]*/stat; do
        read -r fields 2>/dev/null <"$stat" || continue
        read -r state _ pgrp _ <<<"${fields##*) }"
        if [ "$pgrp" = "$1" ] && [ "$state" != Z ]; then echo "$fields"; fi
    done
}

# What a stand-in loader runs to write its process group (the fifth field of its stat; the
# name in the second is "ZVSEND", with no space) to $work/group.
report_group="cut -d' ' -f5 /proc/\$\$/stat >'$work/group'"

# A hung loader whose child also shrugs off SIGTERM: SIGTERM to zelvane takes the whole group.
standin "$report_group; trap '' TERM; echo waiting; sleep 300 & wait; sleep 300"
./zelvane --upload good.zvp >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 100); do
    [ -s "$work/group" ] && [ "$(running_in_group "$(cat "$work/group")" | wc -l)" -ge 2 ] && break
    sleep 0.05
done
[ "$(running_in_group "$(cat "$work/group")" | wc -l)" -ge 2 ] || fail "the stand-in loader did not start its child"
kill -TERM "$pid"
code=0
wait "$pid" || code=$?
pid=
[ "$code" = 143 ] || fail "zelvane ended with $code after SIGTERM, not 143"
left=$(running_in_group "$(cat "$work/group")")
[ -z "$left" ] || fail "left running: $left"

# Killed outright, zelvane can stop nothing itself; its loader ends with it all the same, and so
# does the loader's own child.
: >"$work/group"
: >"$work/child"
standin "$report_group; sleep 300 & echo \$! >'$work/child'; echo waiting; wait"
./zelvane --upload good.zvp >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 100); do
    [ -s "$work/group" ] && [ -s "$work/child" ] && break
    sleep 0.05
done
[ -s "$work/child" ] || fail "the stand-in loader did not start its child"
kill -KILL "$pid"
wait "$pid" || true
pid=
for _ in $(seq 40); do
    [ -z "$(running_in_group "$(cat "$work/group")")" ] && break
    sleep 0.05
done
left=$(running_in_group "$(cat "$work/group")")
[ -z "$left" ] || fail "the loader outlived zelvane killed by SIGKILL: $left"
state=$(sed 's/.*) //' "/proc/$(cat "$work/child")/stat" 2>/dev/null | cut -d' ' -f1) || true
[ -z "$state" ] || [ "$state" = Z ] || fail "the loader's child outlived zelvane killed by SIGKILL"

: >"$work/group"
echo "command-line uploads, refusals and stops behave"
