#!/usr/bin/env bash
# Installs the program folder this script lies in for one user: the folder itself under
# PREFIX/lib/zelvane (it must stay writable: the wizard stages images beside itself), the
# zelvane command in PREFIX/bin, a menu entry, the icon and the .zvp job file type, then
# brings the desktop's file type and menu databases up to date. A catalogue the user edited
# is kept. Every file is listed with its checksum in PREFIX/lib/zelvane/install-manifest.txt;
# --uninstall removes what that list names and nothing else. DESTDIR stages the whole tree.
set -euo pipefail

usage() {
    echo "usage: install.sh [--prefix DIR] [--uninstall]   (DIR defaults to ~/.local)"
}

prefix="$HOME/.local"
uninstall=
while [ $# -gt 0 ]; do
    case $1 in
        --prefix) [ $# -ge 2 ] || { usage >&2; exit 2; }; prefix=$2; shift ;;
        --prefix=*) prefix=${1#--prefix=} ;;
        --uninstall) uninstall=1 ;;
        -h|--help) usage; exit 0 ;;
        *) usage >&2; exit 2 ;;
    esac
    shift
done
case $prefix in
    /*) ;;
    *) echo "install.sh: the prefix must be an absolute path: $prefix" >&2; exit 2 ;;
esac
prefix=${prefix%/}
root="${DESTDIR:-}$prefix"
program_dir="lib/zelvane"
manifest="$root/$program_dir/install-manifest.txt"
source_dir=$(cd "$(dirname "$0")/.." && pwd)

# Manifest lines: "f <sha256> <path>" an installed file, "d - <path>" a folder this install
# created, "g - <path>" a database file a desktop tool created for it; paths from the prefix.
# True for a plain relative path inside the prefix: no "..", "." or empty part, and no symbolic
# link among the folders on the way to it ("." alone is the prefix itself).
inside_prefix() {
    local dir=$root part
    local -a parts
    [ "$1" = . ] && return 0
    case /$1/ in
        //* | */../* | */./* | *//*) return 1 ;;
    esac
    IFS=/ read -ra parts <<<"$1"
    for part in "${parts[@]:0:${#parts[@]}-1}"; do
        dir=$dir/$part
        [ ! -L "$dir" ] || return 1
    done
}

# A tampered manifest must not reach outside the prefix: such lines are refused, and database
# files (which carry no checksum) only count inside the databases' own folders.
declare -A old_sum=()
old_lines=()
if [ -f "$manifest" ]; then
    while read -r kind sum path; do
        case $kind in
            f | d | g) ;;
            *) continue ;;
        esac
        refused=
        inside_prefix "$path" || refused=1
        if [ "$kind" = g ]; then
            case $path in
                share/mime/?* | share/applications/?*) ;;
                *) refused=1 ;;
            esac
        fi
        if [ -n "$refused" ]; then
            echo "install.sh: refused a manifest line outside $root: $kind $sum $path" >&2
            continue
        fi
        case $kind in
            f) old_sum[$path]=$sum ;;
            d | g) old_lines+=("$kind - $path") ;;
        esac
    done <"$manifest"
fi

# From standard input, so that sha256sum never escapes the name (a newline in it, say).
checksum() {
    sha256sum <"$1" | cut -d' ' -f1
}

# Removes a file we installed unless it changed since: then it is the user's.
remove_installed() {
    local path=$1 file="$root/$1"
    [ -e "$file" ] || [ -L "$file" ] || return 0
    if [ "$(checksum "$file")" = "${old_sum[$path]}" ]; then
        rm -f "$file"
    else
        echo "Kept $file: it was changed after it was installed."
    fi
}

# A staged tree gets its databases where it is finally installed.
update_databases() {
    [ -z "${DESTDIR:-}" ] || return 0
    if command -v update-mime-database >/dev/null && [ -d "$root/share/mime/packages" ]; then
        update-mime-database "$root/share/mime"
    fi
    if command -v update-desktop-database >/dev/null && [ -d "$root/share/applications" ]; then
        update-desktop-database -q "$root/share/applications"
    fi
}

# Database files are ours to remove only when no definition is left for the tool to read.
remove_databases() {
    local kind path left
    for line in "${old_lines[@]}"; do
        read -r kind _ path <<<"$line"
        [ "$kind" = g ] || continue
        case $path in
            share/mime/*) left=$(find "$root/share/mime/packages" -type f -print -quit 2>/dev/null) ;;
            *) left=$(find "$root/share/applications" -name '*.desktop' -print -quit 2>/dev/null) ;;
        esac
        [ -n "$left" ] || rm -f "$root/$path"
    done
}

# Deepest first: sorted by path, a parent comes before its children.
remove_folders() {
    local kind path i
    mapfile -t old_lines < <(printf '%s\n' "${old_lines[@]}" | sort -k3)
    for ((i = ${#old_lines[@]} - 1; i >= 0; i--)); do
        read -r kind _ path <<<"${old_lines[i]}"
        [ "$kind" = d ] || continue
        path="$root/$path"
        rmdir "${path%/.}" 2>/dev/null || true
    done
    if [ -d "$root/$program_dir" ]; then
        echo "Left $root/$program_dir in place: it holds files the wizard or the user made there."
    fi
}

if [ -n "$uninstall" ]; then
    [ -f "$manifest" ] || { echo "install.sh: nothing installed under $root" >&2; exit 1; }
    for path in "${!old_sum[@]}"; do
        remove_installed "$path"
    done
    rm -f "$manifest"
    update_databases
    remove_databases
    remove_folders
    echo "Uninstalled Zelvane from $root"
    exit 0
fi

new_lines=()
declare -A new_sum=()

# Lists what is installed: when done, what this install brought; when it stopped half-way, also
# what the earlier install left, so that --uninstall removes everything either way.
write_manifest() {
    local path paths=("${!new_sum[@]}")
    [ "$1" = done ] || paths+=("${!old_sum[@]}")
    [ -d "$(dirname "$manifest")" ] || return 0
    {
        echo "# Zelvane install manifest: install.sh --uninstall removes what it lists."
        printf '%s\n' "${old_lines[@]}" "${new_lines[@]}" | awk 'NF && !seen[$0]++'
        for path in "${paths[@]}"; do
            echo "f ${new_sum[$path]:-${old_sum[$path]:-}} $path"
        done | sort -u -k3
    } >"$manifest.tmp"
    mv "$manifest.tmp" "$manifest"
}

# An install that stops half-way still leaves a manifest of what it copied.
installing=1
trap 'if [ -n "$installing" ]; then
    write_manifest stopped
    echo "install.sh: the install stopped; install.sh --uninstall removes what it copied." >&2
fi' EXIT

make_folder() {
    local path=$1
    [ -d "$root/$path" ] && return 0
    if [ "$path" = . ]; then
        mkdir -p "$root"
    else
        make_folder "$(dirname "$path")"
        mkdir "$root/$path"
    fi
    new_lines+=("d - $path")
}

# put SOURCE PATH MODE: copies a file of the program folder to PATH under the prefix.
put() {
    make_folder "$(dirname "$2")"
    # A new file rather than writing into the old one, which may be a running program.
    rm -f "$root/$2"
    install -m "$3" "$1" "$root/$2"
    new_sum[$2]=$(checksum "$root/$2")
}

# write PATH MODE: the file's text comes from standard input.
write() {
    make_folder "$(dirname "$1")"
    cat >"$root/$1"
    chmod "$2" "$root/$1"
    new_sum[$1]=$(checksum "$root/$1")
}

# Keeps a catalogue the user edited (or one that was there before us) and puts the new one
# beside it; an unchanged earlier one is replaced.
put_catalogue() {
    local path="$program_dir/devices.ini" file="$root/$program_dir/devices.ini"
    local new="$source_dir/devices.ini"
    if [ ! -e "$file" ] || [ "$(checksum "$file")" = "$(checksum "$new")" ] ||
        [ "$(checksum "$file")" = "${old_sum[$path]:-}" ]; then
        put "$new" "$path" 0644
        return
    fi
    put "$new" "$path.new" 0644
    [ -n "${old_sum[$path]:-}" ] && new_sum[$path]=${old_sum[$path]}
    echo "Kept your edited $file; the new catalogue is beside it as devices.ini.new."
}

# Shell quoting for the command: the folder's name is taken literally.
shell_quoted() {
    printf "'%s'" "${1//\'/\'\\\'\'}"
}

# A desktop entry string value: backslash, newline, tab and carriage return escaped.
entry_string() {
    local s=${1//\\/\\\\}
    s=${s//$'\n'/\\n}
    s=${s//$'\t'/\\t}
    printf '%s' "${s//$'\r'/\\r}"
}

# Desktop entry quoting: the Exec argument is double-quoted with its reserved characters
# escaped and "%" written "%%", then escaped as any string value.
exec_quoted() {
    local s=$1
    s=${s//\\/\\\\}
    s=${s//\"/\\\"}
    s=${s//\`/\\\`}
    s=${s//\$/\\\$}
    s=${s//%/%%}
    entry_string "\"$s\""
}

# A replacement text for sed's "s|...|...|".
sed_escaped() {
    local s=${1//\\/\\\\}
    s=${s//&/\\&}
    printf '%s' "${s//|/\\|}"
}

make_folder .
for name in zelvane zelvane-windows ZVSEND; do
    put "$source_dir/$name" "$program_dir/$name" 0755
done
put "$source_dir/HELPFILE.HLP" "$program_dir/HELPFILE.HLP" 0644
put_catalogue
while IFS= read -r -d '' file; do
    put "$file" "$program_dir/${file#"$source_dir/"}" 0644
done < <(find "$source_dir/examples" -type f -print0 | sort -z)
for name in install.sh zelvane.desktop zelvane_station.desktop zelvane.xml zelvane.svg; do
    mode=0644
    [ "$name" = install.sh ] && mode=0755
    put "$source_dir/desktop/$name" "$program_dir/desktop/$name" "$mode"
done
for icon in "$source_dir"/desktop/icons/zelvane-*.png; do
    size=${icon##*/zelvane-}
    size=${size%.png}
    put "$icon" "$program_dir/desktop/icons/zelvane-$size.png" 0644
    put "$icon" "share/icons/hicolor/${size}x${size}/apps/zelvane.png" 0644
done
put "$source_dir/desktop/zelvane.svg" share/icons/hicolor/scalable/apps/zelvane.svg 0644
put "$source_dir/desktop/zelvane.xml" share/mime/packages/zelvane.xml 0644

# The command and the menu entry name the folder where it finally lies, without DESTDIR.
final_dir="$prefix/$program_dir"
write bin/zelvane 0755 <<EOF
#!/bin/sh
# Runs the Zelvane wizard from its own folder, where it finds its catalogue, help file and
# loader. The arguments pass unchanged: the program takes a profile named from the caller's
# folder, handed over here, as a full path, knowing better than any script which argument is one.
ZELVANE_CALLER_DIR=\$PWD
export ZELVANE_CALLER_DIR
cd $(shell_quoted "$final_dir") && exec ./zelvane "\$@"
EOF
# The wizard in the menu; the station only in a job file's "Open with". Without a choice of
# the user's, desktops open a job with the first entry of the file type in name order, which
# "zelvane.desktop" stays, before "zelvane_station.desktop".
for name in zelvane zelvane_station; do
    entry=$(sed -e "s|@EXEC@|$(sed_escaped "$(exec_quoted "$final_dir/zelvane")")|" \
        -e "s|@PATH@|$(sed_escaped "$(entry_string "$final_dir")")|" "$source_dir/desktop/$name.desktop")
    write "share/applications/$name.desktop" 0644 <<<"$entry"
done

# A file of the earlier install that this one no longer brings goes, unless the user changed it.
for path in "${!old_sum[@]}"; do
    [ -n "${new_sum[$path]:-}" ] || remove_installed "$path"
done

# Whatever the database tools create on their first run here is theirs to keep up to date
# and ours to remove again.
snapshot() {
    (cd "$root" && find share/mime share/applications -mindepth 1 2>/dev/null | sort)
}
before=$(snapshot)
update_databases
after=$(snapshot)
while IFS= read -r path; do
    [ -n "$path" ] || continue
    if [ -d "$root/$path" ]; then
        new_lines+=("d - $path")
    else
        new_lines+=("g - $path")
    fi
done < <(comm -13 <(printf '%s\n' "$before") <(printf '%s\n' "$after"))

write_manifest done
installing=
echo "Installed Zelvane in $root/$program_dir; start it from the menu or with $prefix/bin/zelvane."
