#!/usr/bin/env bash
# Installs into a home whose name holds a newline and a "%": the install completes with its
# manifest, the menu entry is valid with both escaped as desktop entries want them, the
# command finds the program folder, and uninstall removes everything again.
set -euo pipefail
build=$(cd "$1" && pwd)
dist="$build/dist"
source "$(dirname "${BASH_SOURCE[0]}")/../test_basics.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/100% 
home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_DIRS=/usr/share
mkdir -p "$HOME"
prefix="$HOME/.local"


bash "$dist/desktop/install.sh" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    fail "install: $(cat "$work/install.log")"
[ -s "$prefix/lib/zelvane/install-manifest.txt" ] || fail "no manifest"
entry="$prefix/share/applications/zelvane.desktop"
grep -qxF "Exec=\"$work/100%% \\nhome/.local/lib/zelvane/zelvane\" %f" "$entry" ||
    fail "Exec is $(grep '^Exec=' "$entry")"
grep -qxF "Path=$work/100% \\nhome/.local/lib/zelvane" "$entry" || fail "Path is $(grep '^Path=' "$entry")"
if command -v desktop-file-validate >/dev/null; then
    report=$(desktop-file-validate "$entry" 2>&1) && [ -z "$report" ] || fail "desktop-file-validate: $report"
fi
"$prefix/bin/zelvane" --version >"$work/out" || fail "the command did not run the wizard"
bash "$prefix/lib/zelvane/desktop/install.sh" --uninstall --prefix "$prefix" >"$work/uninstall.log"
[ -z "$(ls -A "$HOME")" ] || fail "uninstall left $(find "$HOME" -mindepth 1)"
echo "installed into and uninstalled from a home with a newline and a % in its name"
