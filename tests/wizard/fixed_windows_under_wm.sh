#!/usr/bin/env bash
# The wizard's windows keep one size: under a real window manager none of them may be
# maximized, so no frame offers a maximize button that would do nothing.
set -euo pipefail
dist=$(cd "$1" && pwd)

source "$(dirname "$0")/../own_environment.sh"
needs xdotool xprop openbox
source "$(dirname "$0")/../xvfb_walk.sh"
own_environment --display "$0" "$@"

openbox --sm-disable --startup "touch '$work/wm-ready'" &
wm=$!
# As on a desktop, the window manager is up before the program starts: a window mapped
# while it is still starting may never be taken in.
for _ in $(seq 100); do
    [ -e "$work/wm-ready" ] && break
    sleep 0.1
done
[ -e "$work/wm-ready" ] || fail "the window manager did not start"
cd "$dist"
./zelvane &
pid=$!
cleanup() {
    kill "$pid" "$wm" 2>/dev/null || true
}

# The window manager says what it allows once it has taken the window in.
allowed() {
    local actions=
    for _ in $(seq 50); do
        actions=$(xprop -id "$1" _NET_WM_ALLOWED_ACTIONS 2>/dev/null || true)
        case "$actions" in *_NET_WM_ACTION_CLOSE*) break ;; esac
        sleep 0.1
    done
    echo "$actions"
}
fixed() {
    local actions
    actions=$(allowed "$1")
    case "$actions" in
    *_NET_WM_ACTION_CLOSE*) ;;
    *) fail "the window manager never took \"$2\" in: $actions" ;;
    esac
    case "$actions" in
    *MAXIMIZE* | *_NET_WM_ACTION_RESIZE*) fail "\"$2\" may be maximized or resized: $actions" ;;
    esac
}

welcome=$(window "ST7 Zelvane - Welcome")
fixed "$welcome" welcome
device=$(click_for "$welcome" 317 284 "ST7 Zelvane - Device Selection")
fixed "$device" device
about=$(click_for "$device" 40 284 About)
fixed "$about" About
echo "no wizard window may be maximized"
