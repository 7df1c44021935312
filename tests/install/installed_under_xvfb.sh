#!/usr/bin/env bash
# Installs the built program for a user whose home is a temporary folder and starts it on a
# virtual X display as the desktop would, from another folder: through the menu entry (its
# Exec line in its Path, launched by GLib as a desktop does), and through the zelvane command
# with a job file named relative to the caller's folder. Each time the wizard runs in its own
# folder, carries the icon and finds its catalogue; the job file's name reaches it as typed,
# with the folder it was typed in.
#
# With --opens-job, it checks instead that the job named on the command line is opened: its
# device is already chosen, so "Next >" on the device window leads on without a click.
set -euo pipefail
build=$(cd "$1" && pwd)
mode=${2:-}

source "$(dirname "$0")/desktop_helpers.sh"
own_desktop --display "$0" "$@"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 \
    || { cat "$work/install.log"; fail "cmake --install"; }
program="$prefix/lib/zelvane"
mkdir "$work/jobs"
cd "$work/jobs"
printf '[Details]\r\nDeviceName=ST7FLITE39F2\r\nFlashFile=examples/blink.s19\r\nEEPROMFile=\r\nOptionBytes=65535\r\n' \
    >"board.zvp"

if [ "$mode" = --opens-job ]; then
    "$prefix/bin/zelvane" board.zvp &
    pid=$!
    welcome=$(window "ST7 Zelvane - Welcome")
    device=$(click_for "$welcome" 317 284 "ST7 Zelvane - Device Selection")
    images=$(click_for "$device" 317 284 "ST7 Zelvane - Device file selection")
    confirm=$(click_for "$images" 397 284 Confirm)
    xdotool windowfocus --sync "$confirm" key Return
    wait "$pid" || fail "the wizard ended with exit code $?"
    pid=
    echo "the job named on the command line was opened"
    exit 0
fi

# The menu: GLib launches the entry in its Path, as a desktop does.
gio launch "$prefix/share/applications/zelvane.desktop" >"$work/launch.log" 2>&1 \
    || { cat "$work/launch.log"; fail "gio launch"; }
pid=$(wizard_pid)
check_wizard "$pid" "$program"
pid=

# The command, from the folder that holds the job.
"$prefix/bin/zelvane" board.zvp &
pid=$!
[ "$(wizard_pid)" = "$pid" ] || fail "the zelvane command did not exec the wizard"
# The argument as typed, and the folder it was typed in, from which the wizard takes it.
arguments=$(tr '\0' '\n' <"/proc/$pid/cmdline" | tail -n +2)
[ "$arguments" = board.zvp ] || fail "the wizard was given \"$arguments\""
caller=$(tr '\0' '\n' <"/proc/$pid/environ" | sed -n 's/^ZELVANE_CALLER_DIR=//p')
[ "$caller" = "$work/jobs" ] || fail "the wizard was told it was started in \"$caller\""
check_wizard "$pid" "$program"
wait "$pid" || fail "the wizard ended with exit code $?"
pid=
echo "started from the menu entry and from the command in another folder"
