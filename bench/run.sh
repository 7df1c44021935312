#!/usr/bin/env bash
# Benchmarks, printed as medians and ratios:
#  - start-up: the wizard against a bare Qt Widgets window, each started on a private virtual
#    X display until its first window is mapped, and its peak memory by then; runs interleaved.
#    Goals: start at most 1.15 times the bare window, peak memory at most 1.3 times. The
#    production station (`zelvane --station`) likewise, on a released job: at most 1.15 times.
#  - the loader: ZVSEND transferring a full-flash image of the largest sample device, against
#    an empty process (/bin/true; goal at most 1.5 times) and against srec_cat turning the same
#    file into binary over the same range (goal at most half), in S-record and Intel HEX.
#  - the image view on that image: its first painted frame against the image window's, and
#    every frame of scrolling its bytes from top to bottom (goal: none over 16 ms).
#  - an upload through `zelvane --upload` with a serial number and its record against the
#    same upload with neither (goal at most 1.25 times).
#  - records: one upload's serial reservation and record round trip against a PostgreSQL server
#    started on a Unix socket for the run, and against the embedded database, alternating.
#  - records at a million: the upload with a serial number and its record into a store holding
#    1,000,000 records against one holding none, in the embedded store and in PostgreSQL (goal
#    at most 1.1 times); `zelvane --records` of those million against `sqlite3 -csv -header` of
#    the same table, in time (goal at most 1.5 times) and peak memory (goal at most 2 times).
set -euo pipefail
# A desktop session has a message bus. Without one, every Qt program would spend its start
# forking dbus-launch in search of it, which is no part of either program's cost.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    command -v dbus-run-session >/dev/null || { echo "bench: dbus-run-session is missing; make bench installs it" >&2; exit 1; }
    exec dbus-run-session -- "$0" "$@"
fi
build=$(cd "${1:-build}" && pwd)
dist=$build/dist
# A start takes tens of milliseconds and moves by a tenth between runs: enough starts of each
# that the medians hold still.
runs=${STARTUP_RUNS:-31}
for tool in hyperfine srec_cat Xvfb sqlite3 psql /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is missing; make bench installs it" >&2; exit 1; }
done
for program in "$dist/ZVSEND" "$dist/zelvane" "$dist/zelvane-windows" "$build/bench/map_probe" \
               "$build/bench/bare_window" "$build/bench/image_view_bench" \
               "$build/bench/record_round_trip"; do
    [ -x "$program" ] || { echo "bench: $program is not built" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb=
pg_server=$(cd "$(dirname "$0")/../tests/job/records" && pwd)/pg_server.sh
pg=
cleanup() {
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    [ -z "$pg" ] || { "$pg_server" stop "$pg" || true; rm -rf "$pg"; }
    rm -rf "$work"
}
trap cleanup EXIT

# "ratio goal" -> "(goal met: at most goal)" or "(goal missed: above goal)"
verdict() { awk -v r="$1" -v g="$2" 'BEGIN { printf "%s", r <= g ? "(goal met: at most " g ")" : "(goal missed: above " g ")" }'; }
# Median of the numbers in column $2 of file $1.
median() { awk -v c="$2" '{ print $c }' "$1" | sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# --- Start-up -------------------------------------------------------------------------------
mkfifo "$work/display"
# Without -noreset the server starts over each time its last client leaves, and a program
# started meanwhile finds no display.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
read -r display < "$work/display" || { cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$display QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

# One start of $2 with its arguments (run from the wizard's folder, where it finds its files)
# into file $1.
probe() {
    local into=$1
    shift
    (cd "$dist" && "$build/bench/map_probe" 300 "$@") >> "$into" 2>>"$work/programs.log" \
        || { echo "bench: $1 did not start:" >&2; cat "$work/programs.log" >&2; exit 1; }
}
# The station's job: the sample image, numbered and released, its records beside it.
printf '[Details]\r\nDeviceName=ST7FLITE39F2\r\nFlashFile=%s\r\nEEPROMFile=\r\nOptionBytes=64749\r\n[Serial]\r\nMemory=EEPROM\r\nAddress=0x1000\r\nFormat=DEC\r\nSize=6\r\nStart=1\r\nSequence=bench-station\r\n' \
    "$dist/examples/blink.s19" > "$work/station.zvp"
(cd "$dist" && ./zelvane --start-sequence "$work/station.zvp" >/dev/null &&
    ./zelvane --release "$work/station.zvp" >/dev/null)
# Two rounds fill the file caches first; then each round starts both, in alternating order.
for round in $(seq -2 "$runs"); do
    if [ "$round" -le 0 ]; then wizard=$work/warm; bare=$work/warm; station=$work/warm
    else wizard=$work/wizard; bare=$work/bare; station=$work/station; fi
    if [ $((round % 2)) -eq 0 ]; then
        probe "$wizard" ./zelvane; probe "$bare" "$build/bench/bare_window"
        probe "$station" ./zelvane --station "$work/station.zvp"
    else
        probe "$station" ./zelvane --station "$work/station.zvp"
        probe "$bare" "$build/bench/bare_window"; probe "$wizard" ./zelvane
    fi
done
kill "$xvfb"; wait "$xvfb" 2>/dev/null || true; xvfb=

wizard_ms=$(median "$work/wizard" 1); bare_ms=$(median "$work/bare" 1)
wizard_kb=$(median "$work/wizard" 2); bare_kb=$(median "$work/bare" 2)
start_ratio=$(awk -v a="$wizard_ms" -v b="$bare_ms" 'BEGIN { printf "%.2f", a / b }')
memory_ratio=$(awk -v a="$wizard_kb" -v b="$bare_kb" 'BEGIN { printf "%.2f", a / b }')
echo "Start-up to the first mapped window, medians of $runs interleaved runs each:"
awk -v a="$wizard_ms" -v b="$bare_ms" -v r="$start_ratio" -v v="$(verdict "$start_ratio" 1.15)" \
    'BEGIN { printf "  time    wizard %.1f ms  bare window %.1f ms  ratio %s  %s\n", a / 1000, b / 1000, r, v }'
awk -v a="$wizard_kb" -v b="$bare_kb" -v r="$memory_ratio" -v v="$(verdict "$memory_ratio" 1.3)" \
    'BEGIN { printf "  memory  wizard %.1f MiB  bare window %.1f MiB  ratio %s  %s\n", a / 1024, b / 1024, r, v }'
station_ms=$(median "$work/station" 1)
station_ratio=$(awk -v a="$station_ms" -v b="$bare_ms" 'BEGIN { printf "%.2f", a / b }')
awk -v a="$station_ms" -v b="$bare_ms" -v r="$station_ratio" -v v="$(verdict "$station_ratio" 1.15)" \
    'BEGIN { printf "  time    station %.1f ms  bare window %.1f ms  ratio %s  %s\n", a / 1000, b / 1000, r, v }'

# --- Loader ---------------------------------------------------------------------------------
cp "$dist/ZVSEND" "$dist/devices.ini" "$work/"
cd "$work"

# The device with the most flash in the sample catalogue.
read -r device size < <(tr -d '\r' < devices.ini | awk -F= '
    /^\[/ { name = substr($0, 2, index($0, "]") - 2) }
    tolower($1) == "flashsize" && $2 + 0 > best { best = $2 + 0; pick = name }
    END { print pick, best }')
first=$((0x10000 - size))
# Random bytes, but for a first few left 0xFF: the place the serial number goes.
{ head -c 16 /dev/zero | tr '\0' '\377'; head -c $((size - 16)) /dev/urandom; } > random.bin
srec_cat random.bin -binary -offset "$first" -o full.s19 -motorola 2>/dev/null
srec_cat random.bin -binary -offset "$first" -o full.hex -intel
echo "Loader, device $device: $size bytes of flash from $(printf '0x%04X' "$first"), medians of 100 runs:"

job="LPT=00 HVER=01 SVER=24 INTERNALE2 BOOTBLOCK=06 STFIX DEVICE=$device"
raw="RAW=050300FCED RAW=11014B RAW=0F0104 RAW=0D041004FF00"
# Appends each run's time in hyperfine's JSON export $1 to the file $2.<command name>.
collect_times() {
    awk -v out="$2" '
        /"command":/ { name = $0; sub(/.*"command": *"/, "", name); sub(/".*/, "", name) }
        /"times":/ { inside = 1; next }
        inside && /\]/ { inside = 0; next }
        inside { t = $1; sub(/,$/, "", t); print t >> (out "." name) }' "$1"
}

for format in s19:-motorola:S-record hex:-intel:"Intel HEX"; do
    IFS=: read -r ext option name <<< "$format"
    zvsend_run=(-n zvsend "./ZVSEND $job FFILE=full.$ext $raw")
    srec_run=(-n srec_cat "srec_cat full.$ext $option -offset -$first -o out.bin -binary")
    empty_run=(-n empty /bin/true)
    # hyperfine times a command's runs in one block, and on a shared machine the load drifts
    # from block to block; ten rounds of ten, in turned order, time the three alike.
    for round in $(seq 1 10); do
        if [ $((round % 2)) -eq 1 ]; then order=("${zvsend_run[@]}" "${srec_run[@]}" "${empty_run[@]}")
        else order=("${empty_run[@]}" "${srec_run[@]}" "${zvsend_run[@]}"); fi
        hyperfine -N --style basic --warmup 2 --runs 10 --export-json "$work/round.json" \
            "${order[@]}" >/dev/null 2>&1
        collect_times "$work/round.json" "$work/$ext"
    done
    cmp -s zelvane-programmer/flash.bin random.bin || { echo "bench: ZVSEND's flash differs from the image" >&2; exit 1; }
    cmp -s out.bin random.bin || { echo "bench: srec_cat's binary differs from the image" >&2; exit 1; }
    zv=$(median "$work/$ext.zvsend" 1)
    sc=$(median "$work/$ext.srec_cat" 1)
    empty=$(median "$work/$ext.empty" 1)
    to_empty=$(awk -v a="$zv" -v b="$empty" 'BEGIN { printf "%.2f", a / b }')
    to_srec=$(awk -v a="$zv" -v b="$sc" 'BEGIN { printf "%.2f", a / b }')
    printf "  %-9s  ZVSEND %.2f ms  empty process %.2f ms  ratio %s  %s\n" "$name" \
        "$(awk -v t="$zv" 'BEGIN { print t * 1000 }')" "$(awk -v t="$empty" 'BEGIN { print t * 1000 }')" \
        "$to_empty" "$(verdict "$to_empty" 1.5)"
    printf "  %-9s  ZVSEND %.2f ms  srec_cat %.2f ms       ratio %s  %s\n" "$name" \
        "$(awk -v t="$zv" 'BEGIN { print t * 1000 }')" "$(awk -v t="$sc" 'BEGIN { print t * 1000 }')" \
        "$to_srec" "$(verdict "$to_srec" 0.5)"
done

# --- Image view -----------------------------------------------------------------------------
# In the wizard's own process, on the offscreen platform: painting is Qt's raster engine either
# way, and the timings measure the view, not a display server.
echo "Image view, device $device, full.s19 ($size bytes), medians of 15 rounds:"
(cd "$dist" && QT_QPA_PLATFORM=offscreen "$build/bench/image_view_bench" "$device" "$work/full.s19") 2>"$work/view.log" \
    || { cat "$work/view.log" >&2; exit 1; }
# --- Serial and record ----------------------------------------------------------------------
# The same full-flash upload through `zelvane --upload`, with a serial number and its record
# against none: the plain job's store, the user's own (here a scratch one), is made impossible (a
# folder in its place), so that it keeps no record either. Goal: at most 1.25 times.
cp "$dist/zelvane" .
printf '[Details]\r\nDeviceName=%s\r\nFlashFile=full.s19\r\nEEPROMFile=\r\nOptionBytes=64749\r\n' \
    "$device" > plain.zvp
cp plain.zvp serial.zvp
printf '[Serial]\r\nMemory=Flash\r\nAddress=%s\r\nFormat=BE\r\nSize=4\r\nStart=1\r\n' "$first" >> serial.zvp
printf 'Sequence=bench-serial\r\nStore=serial.records.db\r\n' >> serial.zvp
./zelvane --start-sequence serial.zvp >/dev/null
./zelvane --upload serial.zvp >/dev/null || { echo "bench: the upload with a serial number failed" >&2; exit 1; }
export XDG_DATA_HOME=$work/data
mkdir -p "$XDG_DATA_HOME/zelvane/records.db"
serial_run=(-n serial "./zelvane --upload serial.zvp")
plain_run=(-n plain "./zelvane --upload plain.zvp")
for round in $(seq 1 10); do
    if [ $((round % 2)) -eq 1 ]; then order=("${serial_run[@]}" "${plain_run[@]}")
    else order=("${plain_run[@]}" "${serial_run[@]}"); fi
    hyperfine -N -i --style basic --warmup 1 --runs 5 --export-json "$work/round.json" \
        "${order[@]}" >/dev/null 2>&1
    collect_times "$work/round.json" "$work/upload"
done
serial_s=$(median "$work/upload.serial" 1)
plain_s=$(median "$work/upload.plain" 1)
to_plain=$(awk -v a="$serial_s" -v b="$plain_s" 'BEGIN { printf "%.2f", a / b }')
echo "Upload of the same job through zelvane --upload, medians of 50 runs:"
printf "  serial and record %.2f ms  neither %.2f ms  ratio %s  %s\n" \
    "$(awk -v t="$serial_s" 'BEGIN { print t * 1000 }')" "$(awk -v t="$plain_s" 'BEGIN { print t * 1000 }')" \
    "$to_plain" "$(verdict "$to_plain" 1.25)"

# --- Records --------------------------------------------------------------------------------
# Apart from $work: as root the server runs as the postgres user, who must reach its folder.
pg=$(mktemp -d)
# Committed to disk as SQLite commits, so the two are timed alike.
PG_FSYNC=on "$pg_server" start "$pg" >/dev/null
export PGSERVICEFILE=$pg/pg_service.conf
rounds=${RECORD_ROUNDS:-400}
read -r shared_us embedded_us < <("$build/bench/record_round_trip" zvtest "$work/board.records.db" "$rounds")
echo "Serial reservation and record round trip, medians of $rounds alternating runs each:"
awk -v a="$shared_us" -v b="$embedded_us" \
    'BEGIN { printf "  PostgreSQL (local socket) %.2f ms  embedded SQLite %.2f ms  ratio %.2f\n", a / 1000, b / 1000, a / b }'

# --- Records at a million -------------------------------------------------------------------
# The same upload with its serial number and record, into stores holding a million records of
# its sequence and into stores holding none: the embedded store, and PostgreSQL in databases of
# their own on the server above. The million are written by SQL in one transaction each.
fill=$(dirname "$pg_server")/fill_records.sh
count=${MILLION:-1000000}
printf '[zvfull]\nhost=%s\ndbname=records_full\nuser=zvtest\n[zvempty]\nhost=%s\ndbname=records_empty\nuser=zvtest\n' \
    "$pg" "$pg" >> "$PGSERVICEFILE"
psql -q "service=zvtest" -c "CREATE DATABASE records_full" -c "CREATE DATABASE records_empty" >/dev/null
for store in full empty; do
    cp plain.zvp "$store.zvp"
    cp plain.zvp "pg$store.zvp"
    serial_keys='[Serial]\r\nMemory=Flash\r\nAddress=%s\r\nFormat=BE\r\nSize=4\r\nStart=1\r\nSequence=million\r\n'
    printf "$serial_keys" "$first" >> "$store.zvp"
    printf 'Store=%s.records.db\r\n' "$store" >> "$store.zvp"
    printf "$serial_keys" "$first" >> "pg$store.zvp"
    printf 'Database=zv%s\r\n' "$store" >> "pg$store.zvp"
    ./zelvane --start-sequence "$store.zvp" >/dev/null
    ./zelvane --start-sequence "pg$store.zvp" >/dev/null
done
echo "Filling the stores with $count records..."
"$fill" sqlite million "$count" | sqlite3 full.records.db
"$fill" postgresql million "$count" | psql -q -v ON_ERROR_STOP=1 "service=zvfull" >/dev/null
for job in full empty pgfull pgempty; do
    ./zelvane --upload "$job.zvp" >/dev/null || { echo "bench: the upload of $job.zvp failed" >&2; exit 1; }
done

for round in $(seq 1 10); do
    if [ $((round % 2)) -eq 1 ]; then order=(full empty pgfull pgempty); else order=(pgempty pgfull empty full); fi
    commands=()
    for job in "${order[@]}"; do commands+=(-n "$job" "./zelvane --upload $job.zvp"); done
    hyperfine -N --style basic --warmup 1 --runs 5 --export-json "$work/round.json" \
        "${commands[@]}" >/dev/null 2>&1
    collect_times "$work/round.json" "$work/million"
done
echo "Upload with serial number and record, $count records in the store against none, medians of 50 runs:"
for kind in "embedded SQLite:" "PostgreSQL:pg"; do
    IFS=: read -r name prefix <<< "$kind"
    full_s=$(median "$work/million.${prefix}full" 1)
    empty_s=$(median "$work/million.${prefix}empty" 1)
    ratio=$(awk -v a="$full_s" -v b="$empty_s" 'BEGIN { printf "%.2f", a / b }')
    printf "  %-16s %s records %.2f ms  none %.2f ms  ratio %s  %s\n" "$name" "$count" \
        "$(awk -v t="$full_s" 'BEGIN { print t * 1000 }')" "$(awk -v t="$empty_s" 'BEGIN { print t * 1000 }')" \
        "$ratio" "$(verdict "$ratio" 1.1)"
done

# The listing of every record against SQLite's own shell writing the same table as CSV, both to
# a file; their time in interleaved runs, and their peak memory (resident set) run by run.
listing=(-n zelvane "./zelvane --records full.zvp")
shell=(-n sqlite3 "sqlite3 -csv -header full.records.db 'SELECT * FROM zelvane_attempts'")
lines=$(./zelvane --records full.zvp | wc -l)
[ "$lines" -gt "$count" ] || { echo "bench: zelvane --records wrote $lines lines" >&2; exit 1; }
for round in $(seq 1 5); do
    if [ $((round % 2)) -eq 1 ]; then order=("${listing[@]}" "${shell[@]}"); else order=("${shell[@]}" "${listing[@]}"); fi
    hyperfine -N --style basic --warmup 0 --runs 1 --export-json "$work/round.json" \
        "${order[@]}" >/dev/null 2>&1
    collect_times "$work/round.json" "$work/listing"
    /usr/bin/time -f %M -a -o "$work/listing.zelvane.kb" ./zelvane --records full.zvp >/dev/null
    /usr/bin/time -f %M -a -o "$work/listing.sqlite3.kb" \
        sqlite3 -csv -header full.records.db 'SELECT * FROM zelvane_attempts' >/dev/null
    # The same of a store with a few records: what the million add.
    /usr/bin/time -f %M -a -o "$work/few.zelvane.kb" ./zelvane --records empty.zvp >/dev/null
    /usr/bin/time -f %M -a -o "$work/few.sqlite3.kb" \
        sqlite3 -csv -header empty.records.db 'SELECT * FROM zelvane_attempts' >/dev/null
done
zelvane_s=$(median "$work/listing.zelvane" 1); shell_s=$(median "$work/listing.sqlite3" 1)
zelvane_kb=$(median "$work/listing.zelvane.kb" 1); shell_kb=$(median "$work/listing.sqlite3.kb" 1)
time_ratio=$(awk -v a="$zelvane_s" -v b="$shell_s" 'BEGIN { printf "%.2f", a / b }')
memory_ratio=$(awk -v a="$zelvane_kb" -v b="$shell_kb" 'BEGIN { printf "%.2f", a / b }')
echo "zelvane --records of $count records against sqlite3 -csv -header of the table, medians of 5 runs:"
printf "  time    zelvane %.2f s  sqlite3 %.2f s  ratio %s  %s\n" "$zelvane_s" "$shell_s" \
    "$time_ratio" "$(verdict "$time_ratio" 1.5)"
printf "  memory  zelvane %.1f MiB  sqlite3 %.1f MiB  ratio %s  %s\n" \
    "$(awk -v k="$zelvane_kb" 'BEGIN { print k / 1024 }')" "$(awk -v k="$shell_kb" 'BEGIN { print k / 1024 }')" \
    "$memory_ratio" "$(verdict "$memory_ratio" 2)"
awk -v a="$zelvane_kb" -v b="$(median "$work/few.zelvane.kb" 1)" -v c="$shell_kb" \
    -v d="$(median "$work/few.sqlite3.kb" 1)" \
    'BEGIN { printf "  of which the million records: zelvane %+.1f MiB  sqlite3 %+.1f MiB\n", (a - b) / 1024, (c - d) / 1024 }'
