#!/usr/bin/env bash
# Installs the built program with "cmake --install" for a user whose home is a temporary
# folder, and checks: every file in its place and nothing outside the prefix; the menu entry
# passes desktop-file-validate and names the installed program and folder; the job file type
# is well-formed, and the desktop sees a .zvp file as application/x-zelvane-job with the
# wizard as its handler; a reinstall keeps an edited catalogue and puts the new one beside it;
# uninstall removes every installed file, and nothing the user or another program put there.
set -euo pipefail
build=$(cd "$1" && pwd)
dist="$build/dist"
source "$(dirname "$0")/desktop_helpers.sh"
needs desktop-file-validate update-desktop-database update-mime-database xmllint gio
own_desktop "$0" "$@"
program="$prefix/lib/zelvane"

install_here() {
    cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 \
        || { cat "$work/install.log"; fail "cmake --install"; }
}

# What the install brings, besides the databases the desktop tools build from it.
expected_files() {
    local size
    {
        printf 'lib/zelvane/%s\n' zelvane zelvane-windows ZVSEND devices.ini HELPFILE.HLP install-manifest.txt \
            desktop/install.sh desktop/zelvane.desktop desktop/zelvane_station.desktop \
            desktop/zelvane.xml desktop/zelvane.svg
        files_under "$dist/examples" | sed 's|^|lib/zelvane/examples/|'
        for size in 16 24 32 48 64 128 256; do
            echo "lib/zelvane/desktop/icons/zelvane-$size.png"
            echo "share/icons/hicolor/${size}x$size/apps/zelvane.png"
        done
        printf '%s\n' bin/zelvane share/applications/zelvane.desktop \
            share/applications/zelvane_station.desktop \
            share/icons/hicolor/scalable/apps/zelvane.svg share/mime/packages/zelvane.xml
    } | sort
}

content_type() {
    gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'
}

# --- A first install into a new home.
outside_prefix() { snapshot "$HOME" | { grep -v -e '^\.local/' -e '^\.local\s' || true; }; }
outside_prefix >"$work/outside-before"
install_here
diff "$work/outside-before" <(outside_prefix) || fail "the install wrote outside the prefix"
diff <(expected_files) <(files_under "$prefix" | grep -v -e '^share/mime/[^p]' \
    -e '^share/applications/mimeinfo.cache$') || fail "installed files differ from the list"
for name in zelvane zelvane-windows ZVSEND devices.ini HELPFILE.HLP examples/blink.s19; do
    cmp -s "$dist/$name" "$program/$name" || fail "$name is not the built one"
done
for name in zelvane zelvane-windows ZVSEND; do
    [ -x "$program/$name" ] || fail "$name is not executable"
done
[ -x "$prefix/bin/zelvane" ] || fail "the zelvane command is not executable"
# A PNG's width and height are big-endian words at bytes 16 and 20.
for size in 16 48 256; do
    read -r width height < <(od -An -tu1 -j16 -N8 "$prefix/share/icons/hicolor/${size}x$size/apps/zelvane.png" |
        awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
    [ "$width x $height" = "$size x $size" ] || fail "the ${size}x$size icon is $width x $height"
done

for entry in "$prefix"/share/applications/zelvane{_station,}.desktop; do
    report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
    [ -z "$report" ] || fail "desktop-file-validate: $report"
done
grep -q '^Exec=.*/zelvane"\? --station %f$' "$prefix/share/applications/zelvane_station.desktop" \
    || fail "the station entry does not open the station"
[ "$(desktop_value "$entry" Path)" = "$program" ] || fail "Path is $(desktop_value "$entry" Path)"
[ "$(desktop_value "$entry" Icon)" = zelvane ] || fail "the entry names another icon"
xmllint --noout "$prefix/share/mime/packages/zelvane.xml" || fail "the file type is not well-formed XML"

printf '[Details]\nDeviceName=ST7FLITE39F2\n' >"$work/board.zvp"
[ "$(content_type "$work/board.zvp")" = application/x-zelvane-job ] \
    || fail "a .zvp file is seen as $(content_type "$work/board.zvp")"
# gio words its answer in the user's language.
handlers=$(LC_ALL=C.UTF-8 LANGUAGE= gio mime application/x-zelvane-job)
grep -q '^Default application for .*: zelvane\.desktop$' <<<"$handlers" \
    || fail "the wizard does not open .zvp files: $handlers"
grep -q '^	zelvane_station\.desktop$' <<<"$handlers" \
    || fail "the station is not among the handlers of .zvp files: $handlers"

# --- Reinstalls: an unchanged catalogue is replaced, an edited one kept.
install_here
[ ! -e "$program/devices.ini.new" ] || fail "an unchanged catalogue got a devices.ini.new"
echo "; my own board" >>"$program/devices.ini"
cp "$program/devices.ini" "$work/edited.ini"
for _ in 1 2; do
    install_here
    cmp -s "$work/edited.ini" "$program/devices.ini" || fail "the edited catalogue was overwritten"
    cmp -s "$dist/devices.ini" "$program/devices.ini.new" || fail "no new catalogue beside it"
    grep -q 'devices.ini.new' "$work/install.log" || fail "the install did not say so"
done

# --- Uninstall: everything goes but the catalogue the user edited.
bash "$program/desktop/install.sh" --uninstall --prefix "$prefix" >"$work/uninstall.log"
diff <(echo lib/zelvane/devices.ini) <(files_under "$prefix") \
    || fail "uninstall left more than the edited catalogue"
grep -q "Kept .*devices.ini" "$work/uninstall.log" || fail "uninstall did not say it kept it"
rm -r "$prefix"

# --- Install and uninstall again: the home is as it was before.
snapshot "$HOME" >"$work/home-before"
install_here
bash "$program/desktop/install.sh" --uninstall --prefix "$prefix" >"$work/uninstall.log"
same_as_before "$HOME" "$work/home-before" || fail "install and uninstall changed the home"

# --- A home where other programs live: their files and the wizard's own output stay as
# they were, the shared databases forget the job type.
mkdir -p "$prefix/bin" "$prefix/share/applications" "$prefix/share/mime/packages"
echo '#!/bin/sh' >"$prefix/bin/other-tool"
printf '[Desktop Entry]\nType=Application\nName=Other\nExec=other-tool %%f\nMimeType=text/x-other;\n' \
    >"$prefix/share/applications/other.desktop"
cat >"$prefix/share/mime/packages/other.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="text/x-other"><comment>Other</comment><glob pattern="*.other"/></mime-type>
</mime-info>
EOF
update-mime-database "$prefix/share/mime"
update-desktop-database "$prefix/share/applications"
(cd "$prefix" && find . -type f -print0 | sort -z | xargs -0 sha256sum) >"$work/before.txt"

install_here
echo "DeviceName=ST7FLITE39F2" >"$program/zvparam.txt"
[ "$(content_type "$work/board.zvp")" = application/x-zelvane-job ] \
    || fail "beside another type, a .zvp file is seen as $(content_type "$work/board.zvp")"
bash "$program/desktop/install.sh" --uninstall --prefix "$prefix" >"$work/uninstall.log"
(cd "$prefix" && sha256sum --quiet -c "$work/before.txt") || fail "uninstall changed others' files"
diff <({ sed 's/^[0-9a-f]*  \.\///' "$work/before.txt"; echo lib/zelvane/zvparam.txt; } | sort) \
    <(files_under "$prefix") || fail "uninstall left files of its own or removed others'"
grep -q "Left .*lib/zelvane in place" "$work/uninstall.log" || fail "uninstall did not say what it left"
[ "$(content_type "$work/board.zvp")" != application/x-zelvane-job ] \
    || fail "the desktop still knows the job type after uninstall"
# --- The command names a job file from the caller's folder, in every form and order, by its full
# path (the program folder holds no job.zvp to be taken instead), and passes every other
# argument, a date among them, as it is.
install_here
mkdir "$HOME/work"
printf '[Details]\r\nDeviceName=ST7FLITE39F2\r\nFlashFile=%s\r\nEEPROMFile=\r\nOptionBytes=64749\r\n' \
    "$program/examples/blink.s19" >"$HOME/work/job.zvp"
export ZELVANE_PROGRAMMER_DIR="$work/programmer"
for form in "--upload job.zvp" "--upload=job.zvp" "--port 2 --upload=./job.zvp" "--upload ../work/job.zvp" \
    "--check --json job.zvp" "job.zvp --on-time 3 --upload" "--upload -- job.zvp" \
    "--records job.zvp --since 2026-12-01" "--since=2026-12-01 --records=job.zvp"; do
    read -ra words <<<"$form"
    (cd "$HOME/work" && "$prefix/bin/zelvane" "${words[@]}") >"$work/out" 2>&1 ||
        fail "zelvane $form from the job's folder: $(cat "$work/out")"
done
# A date is passed as it is, not taken for a file.
(cd "$HOME/work" && "$prefix/bin/zelvane" --stats=job.zvp --since 2026-01-01) >"$work/out" 2>&1 ||
    fail "zelvane --stats from the job's folder: $(cat "$work/out")"
grep -qx "Profile: $HOME/work/job.zvp" "$work/out" || fail "--stats named another job: $(cat "$work/out")"
echo "installed, reinstalled over an edited catalogue and uninstalled in a temporary home"
