# Sourced by the tests that upload serialised jobs as whole processes, with the folder of the
# built program as $1: a scratch folder holding the program, its loader, catalogue and examples,
# made the working folder; a scratch home; and the helpers below. The programmer folder the
# loader hands jobs to is read back from beside it.
dist=$(cd "$1" && pwd)
source "$(dirname "${BASH_SOURCE[0]}")/../test_basics.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM ZELVANE_PROGRAMMER_DIR

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$dist/zelvane" "$dist/ZVSEND" "$dist/devices.ini" .
cp -r "$dist/examples" examples
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME"


# The user's own store, where every job's numbers and records are kept here.
store=$XDG_DATA_HOME/zelvane/records.db

# job FILE SERIALKEYS...: the example job for the ST7FLITE39F2 with that [Serial] section, its
# sequence named after the file and started (in the user's store; a database is left alone).
job() {
    local file=$1
    shift
    {
        printf '[Details]\r\nDeviceName=ST7FLITE39F2\r\nFlashFile=examples/blink.s19\r\n'
        printf 'EEPROMFile=examples/eeprom.hex\r\nOptionBytes=64749\r\n[Serial]\r\n'
        printf '%s\r\n' "$@" "Sequence=${file%.zvp}"
    } >"$file"
    case "$*" in
    *Database=*) ;;
    *) ./zelvane --start-sequence "$file" >/dev/null || fail "the sequence of $file did not start" ;;
    esac
}
