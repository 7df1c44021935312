#!/usr/bin/env bash
# A machine without libpq: the program does not link it, jobs with the embedded database check
# and upload, and a job naming a shared database is refused with its own code, saying what is
# missing.
set -euo pipefail
dist=$(cd "$1" && pwd)
shim=$2
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM ZELVANE_PROGRAMMER_DIR

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# Nor SQLite, which only records need.
if ldd "$dist/zelvane" | grep -E -q 'libpq|libsqlite3'; then
    fail "zelvane is linked with: $(ldd "$dist/zelvane" | grep -E 'libpq|libsqlite3')"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$dist/zelvane" "$dist/ZVSEND" "$dist/devices.ini" .
cp -r "$dist/examples" examples
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME"

# job FILE SERIALKEYS...
job() {
    local file=$1
    shift
    {
        printf '[Details]\r\nDeviceName=ST7FLITE39F2\r\nFlashFile=examples/blink.s19\r\n'
        printf 'EEPROMFile=examples/eeprom.hex\r\nOptionBytes=64749\r\n[Serial]\r\n'
        printf '%s\r\n' "$@"
    } >"$file"
}
job embedded.zvp Memory=Flash Address=0xE100 Format=BE Size=2 Start=1
job shared.zvp Memory=Flash Address=0xE100 Format=BE Size=2 Start=1 \
    'Database=host=/nonexistent dbname=production'

LD_PRELOAD=$shim ./zelvane --check embedded.zvp >"$work/out" 2>"$work/err" ||
    fail "--check of an embedded job: $(cat "$work/err")"
LD_PRELOAD=$shim ./zelvane --upload embedded.zvp >"$work/out" 2>"$work/err" ||
    fail "--upload of an embedded job: $(cat "$work/err")"
[ "$(LD_PRELOAD=$shim ./zelvane --records embedded.zvp | wc -l)" = 2 ] || fail "no record kept"

for command in --check --upload --records; do
    code=0
    LD_PRELOAD=$shim ./zelvane "$command" shared.zvp >"$work/out" 2>"$work/err" || code=$?
    [ "$code" = 76 ] || fail "$command of a shared job ended with $code: $(cat "$work/err")"
    grep -q "libpq.so.5" "$work/err" || fail "$command did not name libpq: $(cat "$work/err")"
done
echo "records without libpq: ok"
