# Finding the wizard's windows on a virtual X display and clicking them, for the tests that
# walk the real program. Sourced, not run, after own_environment.sh (which brings fail).

# A window that has only just been mapped may not take a click yet: give it a moment.
window() {
    local id
    id=$(timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) \
        || fail "no window \"$1\""
    sleep 0.2
    echo "$id"
}
visible_window() {
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1
}
viewable() {
    xwininfo -id "$1" 2>/dev/null | grep -q IsViewable
}
# No --sync: it waits for a motion that never comes when the pointer is already there, as
# it is for "Next >" on windows of the same size.
click() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
}
# Clicks a button of window $1 until the window titled $4 comes up. The click is repeated
# only while $1 is still there to take it, so that it never lands on the new window.
click_for() {
    local id
    for _ in 1 2 3; do
        click "$1" "$2" "$3"
        for _ in $(seq 60); do
            id=$(visible_window "$4")
            if [ -n "$id" ]; then
                window "$4"
                return
            fi
            sleep 0.05
        done
        viewable "$1" || break
    done
    window "$4"
}
