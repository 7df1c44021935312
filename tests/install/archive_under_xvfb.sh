#!/usr/bin/env bash
# Builds the portable archive, unpacks it in a temporary folder and checks that it holds
# exactly the program folder and its README, that the wizard started from the unpacked folder
# on a virtual X display finds its catalogue, and that the folder's installer installs it for
# a user and uninstalls it again, leaving the home as it was.
set -euo pipefail
build=$(cd "$1" && pwd)
archive=$2

source "$(dirname "$0")/desktop_helpers.sh"
own_desktop --display "$0" "$@"

# Other tests read the program folder meanwhile: building the archive must rewrite none of it.
program_folder() { find "$build/dist" -printf '%p %i %T@\n' | sort; }
program_folder >"$work/dist-before"
cmake --build "$build" --target dist_archive >"$work/build.log" 2>&1 \
    || { cat "$work/build.log"; fail "building the archive"; }
diff "$work/dist-before" <(program_folder) || fail "building the archive rewrote the program folder"
mkdir "$work/unpacked"
tar -xzf "$build/$archive.tar.gz" -C "$work/unpacked"
[ "$(ls "$work/unpacked")" = "$archive" ] || fail "the archive does not hold one folder $archive"
folder="$work/unpacked/$archive"
diff <({
    printf '%s\n' zelvane zelvane-windows ZVSEND devices.ini HELPFILE.HLP README.txt
    files_under "$build/dist/examples" | sed 's|^|examples/|'
    files_under "$build/dist/desktop" | sed 's|^|desktop/|'
} | sort) <(files_under "$folder") || fail "the archive holds other files than the program folder"
[ -x "$folder/zelvane" ] && [ -x "$folder/zelvane-windows" ] && [ -x "$folder/ZVSEND" ] \
    && [ -x "$folder/desktop/install.sh" ] \
    || fail "the programs lost their executable bit"

cd "$folder"
./zelvane &
pid=$!
check_wizard "$pid" "$folder"
wait "$pid" || fail "the wizard ended with exit code $?"
pid=

snapshot "$HOME" >"$work/home-before"
./desktop/install.sh >"$work/install.log" || fail "the archive's installer"
[ -x "$prefix/bin/zelvane" ] && [ -f "$prefix/share/applications/zelvane.desktop" ] \
    || fail "the archive's installer did not install for the user"
cmp -s "$folder/zelvane" "$prefix/lib/zelvane/zelvane" || fail "another wizard was installed"
"$prefix/lib/zelvane/desktop/install.sh" --uninstall >"$work/uninstall.log"
same_as_before "$HOME" "$work/home-before" || fail "install and uninstall changed the home"
echo "the archive unpacks into a working program folder that installs and uninstalls"
