#!/usr/bin/env bash
# Uninstalling with a tampered install manifest: every line that points outside the prefix
# (a "..", an absolute path, a symbolic link on the way, a database line outside the
# databases' folders) is refused, whatever checksum it carries; the files the install really
# brought still go.
set -euo pipefail
build=$(cd "$1" && pwd)
dist="$build/dist"
source "$(dirname "${BASH_SOURCE[0]}")/../test_basics.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_DIRS=/usr/share
mkdir -p "$HOME"
prefix="$HOME/.local"
manifest="$prefix/lib/zelvane/install-manifest.txt"


bash "$dist/desktop/install.sh" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    fail "install: $(cat "$work/install.log")"

victim="$work/victim"
mkdir -p "$victim/sub" "$victim/empty"
for name in precious.txt sub/other.txt linked.txt absolute.txt; do
    echo "keep me" >"$victim/$name"
done
ln -s "$victim" "$prefix/linked"
mkdir -p "$prefix/bin"
echo "#!/bin/sh" >"$prefix/bin/other-tool"
sum=$(sha256sum "$victim/precious.txt" | cut -d' ' -f1)

# Each line as an attacker would add it, and the file or folder it aims at.
while IFS='|' read -r line target; do
    line=${line//SUM/$sum}
    line=${line//VICTIM/$victim}
    echo "$line" >>"$manifest"
    targets+=("${target//VICTIM/$victim}")
done <<'CASES'
f SUM ../../victim/precious.txt|VICTIM/precious.txt
g - share/mime/../../../../victim/sub/other.txt|VICTIM/sub/other.txt
f SUM VICTIM/absolute.txt|VICTIM/absolute.txt
f SUM linked/linked.txt|VICTIM/linked.txt
g - linked/linked.txt|VICTIM/linked.txt
d - ../../victim/empty|VICTIM/empty
d - linked/empty|VICTIM/empty
g - bin/other-tool|PREFIX/bin/other-tool
f SUM share/./mime/../../../../victim/precious.txt|VICTIM/precious.txt
CASES

bash "$prefix/lib/zelvane/desktop/install.sh" --uninstall --prefix "$prefix" \
    >"$work/uninstall.log" 2>"$work/uninstall.err" || fail "uninstall: $(cat "$work/uninstall.err")"
for target in "${targets[@]}"; do
    target=${target//PREFIX/$prefix}
    [ -e "$target" ] || fail "uninstall removed $target"
done
[ "$(grep -c "refused a manifest line" "$work/uninstall.err")" = 9 ] ||
    fail "not every hostile line was refused: $(cat "$work/uninstall.err")"
for name in bin/zelvane lib/zelvane/zelvane lib/zelvane/ZVSEND share/applications/zelvane.desktop; do
    [ ! -e "$prefix/$name" ] || fail "uninstall left $name"
done
echo "a tampered manifest removed nothing outside the prefix; the install went all the same"
