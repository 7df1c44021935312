# Shared by the install and archive tests: their own environment with a temporary home,
# failure reports, and the walk that shows a running wizard found its catalogue. Sourced, not
# run.
source "$(dirname "${BASH_SOURCE[0]}")/../own_environment.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb_walk.sh"

# Runs the calling script ("$0" and its arguments given) again inside a private session bus,
# with --display first also on a virtual X display, unless it runs there already; skips the
# test when the tools are missing. The home is a temporary folder with a space, an apostrophe and a dollar sign in
# its name, so that every command and entry written for it must quote the folder; it goes,
# and the wizard started as $pid ends, when the test does.
own_desktop() {
    [ "$1" != --display ] || needs xdotool xwininfo xprop gio
    own_environment "$@"
    pid=
    scratch_home "$work/Jo's \$home"
    prefix="$HOME/.local"
}
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
}

# Every file under a folder, as paths from it, sorted.
files_under() {
    (cd "$1" && find . -mindepth 1 \( -type f -o -type l \) -printf '%P\n' | sort)
}

# The value of a key of the menu entry's main group.
desktop_value() {
    sed -n "/^\[Desktop Entry\]/,/^\[/ s/^$2=//p" "$1" | head -n 1
}

# The wizard with process id $1 was started as from its folder $2: that is its working
# directory, its windows carry the icon, and the device list comes from its catalogue (a
# device can be chosen and "Next >" leads on). Then "Cancel" and Yes end it.
check_wizard() {
    local pid=$1 folder=$2 welcome device images confirm
    welcome=$(window "ST7 Zelvane - Welcome")
    [ "$(readlink "/proc/$pid/cwd")" = "$folder" ] \
        || fail "the wizard runs in $(readlink "/proc/$pid/cwd"), not $folder"
    # The icon follows the window onto the screen a moment later.
    local icons
    for _ in $(seq 40); do
        icons=$(xprop -id "$welcome" _NET_WM_ICON)
        grep -q 'Icon (16 x 16)' <<<"$icons" && grep -q 'Icon (128 x 128)' <<<"$icons" && break
        sleep 0.05
    done
    grep -q 'Icon (16 x 16)' <<<"$icons" && grep -q 'Icon (128 x 128)' <<<"$icons" \
        || fail "the welcome window lacks its 16 and 128 pixel icons"
    device=$(click_for "$welcome" 317 284 "ST7 Zelvane - Device Selection")
    xdotool mousemove --window "$device" 300 50 click 1
    images=$(click_for "$device" 317 284 "ST7 Zelvane - Device file selection")
    confirm=$(click_for "$images" 397 284 Confirm)
    xdotool windowfocus --sync "$confirm" key Return
    local state
    for _ in $(seq 100); do
        state=$(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null || true)
        [ -z "$state" ] || [ "$state" = Z ] && return 0
        sleep 0.1
    done
    fail "the wizard did not end after Yes"
}

# The process id of the program that shows the welcome window.
wizard_pid() {
    xdotool getwindowpid "$(window "ST7 Zelvane - Welcome")"
}
