#!/usr/bin/env bash
# Runs the built test suite again as a desktop user has it: not root, German (de_DE.UTF-8),
# the programmer folder moved elsewhere by ZELVANE_PROGRAMMER_DIR, Noto Sans Mono as the
# monospace face, no session bus yet (dbus-launch would start one on demand). Only ctest runs:
# the build of `make test` is reused.
#
# As root, the suite runs as the user "zelvane-desk", made when missing, who is given the
# build folder for the run (and the right to pass through the folders above it); the folder
# goes back to its owner afterwards. As anyone else, it runs as that user.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
user=zelvane-desk
desktop=$(mktemp -d)
chmod 755 "$desktop"

# The German locale, made when the system lacks it.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    [ "$(id -u)" -eq 0 ] || { echo "de_DE.UTF-8 is missing; make it as root: localedef -i de_DE -f UTF-8 de_DE.UTF-8" >&2; exit 1; }
    localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

# Noto Sans Mono before any other monospace face, on top of the fontconfig set-up in force.
cat >"$desktop/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">${FONTCONFIG_FILE:-/etc/fonts/fonts.conf}</include>
  <alias binding="strong">
    <family>monospace</family>
    <prefer><family>Noto Sans Mono</family></prefer>
  </alias>
</fontconfig>
EOF
FONTCONFIG_FILE="$desktop/fonts.conf" fc-match -f '%{family}\n' monospace | grep -qx 'Noto Sans Mono' \
    || { echo "Noto Sans Mono is not installed (fonts-noto-mono)" >&2; exit 1; }

run_suite() {
    local home=$1
    shift
    env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$home" USER="$(id -un "${user_id:-$(id -u)}")" \
        LANG=de_DE.UTF-8 LANGUAGE=de ZELVANE_PROGRAMMER_DIR="$desktop/programmer" \
        FONTCONFIG_FILE="$desktop/fonts.conf" CI="${CI:-}" "$@" \
        bash -c 'cd "$0" && ctest --output-on-failure -j "$(nproc)"' "$build"
}

if [ "$(id -u)" -ne 0 ]; then
    trap 'rm -rf "$desktop"' EXIT
    run_suite "$HOME"
    exit
fi

id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$user"
user_id=$(id -u "$user")
home=$(getent passwd "$user" | cut -d: -f6)
owner=$(stat -c %u:%g "$build")
chown "$user" "$desktop"
# The user passes through the folders above the build and the sources (only that, not
# reading them): a clone under /root is closed to others.
sources=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
opened=()
for folder in "$build" "$sources"; do
    while [ "$folder" != / ]; do
        folder=$(dirname "$folder")
        mode=$(stat -c %A "$folder")
        if [[ ${mode:9:1} != [xt] ]]; then
            chmod o+x "$folder"
            opened+=("$folder")
        fi
    done
done
restore() {
    chown -R "$owner" "$build"
    for folder in "${opened[@]+"${opened[@]}"}"; do chmod o-x "$folder"; done
    rm -rf "$desktop"
}
trap restore EXIT
chown -R "$user" "$build"
echo "The tests again as $user, with LANG=de_DE.UTF-8, ZELVANE_PROGRAMMER_DIR set and Noto Sans Mono:"
run_suite "$home" "$(command -v runuser)" -u "$user" --
