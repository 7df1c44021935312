#!/usr/bin/env bash
# Times ZVSEND transferring a full-flash image of the largest sample device against srec_cat
# turning the same file into binary over the same range, both as whole processes, in S-record
# and Intel HEX. Goal: ZVSEND's median at most half of srec_cat's.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
dist=$build/dist
for tool in hyperfine srec_cat; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is missing; make bench installs it" >&2; exit 1; }
done
[ -x "$dist/ZVSEND" ] || { echo "bench: $dist/ZVSEND is not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$dist/ZVSEND" "$dist/devices.ini" "$work/"
cd "$work"

# The device with the most flash in the sample catalogue.
read -r device size < <(tr -d '\r' < devices.ini | awk -F= '
    /^\[/ { name = substr($0, 2, index($0, "]") - 2) }
    tolower($1) == "flashsize" && $2 + 0 > best { best = $2 + 0; pick = name }
    END { print pick, best }')
first=$((0x10000 - size))
head -c "$size" /dev/urandom > random.bin
srec_cat random.bin -binary -offset "$first" -o full.s19 -motorola 2>/dev/null
srec_cat random.bin -binary -offset "$first" -o full.hex -intel
echo "Device $device: $size bytes of flash from $(printf '0x%04X' "$first")"

job="LPT=00 HVER=01 SVER=24 INTERNALE2 BOOTBLOCK=06 STFIX DEVICE=$device"
raw="RAW=050300FCED RAW=11014B RAW=0F0104 RAW=0D041004FF00"
# The n-th "median" of hyperfine's JSON export, n from 1.
median() { grep -o '"median": *[0-9.eE+-]*' "$1" | sed -n "$2s/.*: *//p"; }

for format in s19:-motorola:S-record hex:-intel:"Intel HEX"; do
    IFS=: read -r ext option name <<< "$format"
    json=$work/$ext.json
    hyperfine -N --style basic --warmup 10 --runs 100 --export-json "$json" \
        -n "ZVSEND $name" "./ZVSEND $job FFILE=full.$ext $raw" \
        -n "srec_cat $name" "srec_cat full.$ext $option -offset -$first -o out.bin -binary" \
        >/dev/null 2>&1
    cmp -s zelvane-programmer/flash.bin random.bin || { echo "bench: ZVSEND's flash differs from the image" >&2; exit 1; }
    cmp -s out.bin random.bin || { echo "bench: srec_cat's binary differs from the image" >&2; exit 1; }
    zv=$(median "$json" 1)
    sc=$(median "$json" 2)
    awk -v n="$name" -v zv="$zv" -v sc="$sc" 'BEGIN {
        r = zv / sc
        printf "%-9s  ZVSEND median %.2f ms  srec_cat median %.2f ms  ratio %.2f  %s\n",
               n, zv * 1000, sc * 1000, r, r <= 0.5 ? "(goal met: at most 0.5)" : "(goal missed: above 0.5)"
    }'
done
