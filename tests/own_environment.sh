# The environment a test that starts the program brings with it, so that it passes alike on
# CI and on a desktop: a private session bus, a scratch home with its own XDG folders, and
# none of the user's variables that the program or Qt read. Sourced, not run:
#
#   source "$(dirname "$0")/../own_environment.sh"
#   own_environment "$0" "$@"             # or own_environment --display "$0" "$@"
#
# own_environment runs the calling script again inside a private bus (with --display also on
# a virtual X display), then gives it $work, a scratch folder removed when the script ends
# (with the script's own cleanup function run first, when it defines one), and a home in it.
# LANG and LC_* are left as they are: the program must work in any language, and a test that
# depends on one sets it itself.

source "$(dirname "${BASH_SOURCE[0]}")/test_basics.sh"

own_environment() {
    local display=
    if [ "${1:-}" = --display ]; then
        display=1
        shift
    fi
    if [ -z "${ZV_OWN_ENVIRONMENT:-}" ]; then
        needs dbus-run-session
        [ -z "$display" ] || needs xvfb-run
        export ZV_OWN_ENVIRONMENT=1
        if [ -n "$display" ]; then
            exec xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session -- bash "$@"
        fi
        exec dbus-run-session -- bash "$@"
    fi
    unset ZV_OWN_ENVIRONMENT ZELVANE_PROGRAMMER_DIR
    local variable
    for variable in $(compgen -e | grep '^QT_'); do
        unset "$variable"
    done
    [ -n "$display" ] || unset DISPLAY WAYLAND_DISPLAY
    work=$(mktemp -d)
    trap own_environment_end EXIT
    scratch_home "$work/home"
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
}

own_environment_end() {
    if declare -F cleanup >/dev/null; then cleanup || true; fi
    rm -rf "$work"
}

# Makes $1 the home, with the XDG folders in it and only the system's shared data besides.
scratch_home() {
    export HOME=$1
    export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
    export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
    export XDG_DATA_DIRS=/usr/local/share:/usr/share XDG_CONFIG_DIRS=/etc/xdg
    mkdir -p "$HOME"
}

# Every file, folder and link under $1 with its type and a digest of its content, for a
# before-and-after comparison: "snapshot DIR >before" then "same_as_before DIR before".
snapshot() {
    (cd "$1" && find . -mindepth 1 -printf '%P\t%y\t' -exec sh -c \
        '[ -f "$1" ] && sha256sum <"$1" | cut -c1-64 || echo' sh {} \; | sort)
}

# Says what changed under $1 since the snapshot in file $2, and fails, if anything did.
same_as_before() {
    diff "$2" <(snapshot "$1")
}
