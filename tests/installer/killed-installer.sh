#!/bin/bash
# A killed installer: an installation of many files is ended from outside
# (by its process id) once its first files are written, then run again. The
# installed tree must then be that of a clean installation: every file as
# built into the installer, the uninstaller and its records, and nothing
# else (no file left half-written, no stray file beside a target).
#   killed-installer.sh LANTHORN_BUILD STUB SESSION_DIR TEMPLATE_PREFIX
set -u
tool=$1
stub=$2
session=$3
template=$4
root=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$session"
session=$(cd "$session" && pwd)

# 300 files of 256 KB each that no codec makes smaller, in a few folders,
# stored in small blocks so that the file step takes a while.
project=$session/project
rm -rf "$project"
mkdir -p "$project/files"
for folder in a b c; do
    mkdir -p "$project/files/$folder"
    for i in $(seq 1 100); do head -c 262144 /dev/urandom >"$project/files/$folder/file$i.bin"; done
done
printf '[product]\nname = "Lanthorn Killed Test"\nversion = "1.0"\n[uninstall]\nsubfolder = "Uninstall"\n[archive]\nblock_size = 65536\n[[files]]\nsource = "files"\n' \
    >"$project/project.toml"
"$tool" "$project/project.toml" -o "$session/many.exe" --stub "$stub" --quiet || exit 1

LANTHORN_WINE_TEMPLATE=$template bash "$root/tests/wine/wine-session.sh" start "$session" >/dev/null || exit 1
trap 'bash "$root/tests/wine/wine-session.sh" stop "$session" >/dev/null 2>&1' EXIT
run() { bash "$root/tests/wine/run-in-wine.sh" "$session" "$@"; }
drive_c=$session/prefix/drive_c

# The run to kill, in the background; it is killed once 20 files are there.
target=$drive_c/Killed
run "$session/many.exe" /a '/d:C:\Killed' </dev/null >/dev/null 2>&1 &
for _ in $(seq 1 400); do
    count=$(find "$target" -name 'file*.bin' 2>/dev/null | wc -l)
    [ "$count" -ge 20 ] && break
    sleep 0.05
done
pid=$(pgrep -f 'many.exe' | head -n 1)
if [ -z "$pid" ]; then
    echo "killed-installer: the installation ended before it could be killed; nothing to show"
    exit 1
fi
kill -9 $(pgrep -f 'many.exe') 2>/dev/null
wait 2>/dev/null
echo "killed-installer: killed after $(find "$target" -type f | wc -l) files, $(find "$target" -name '~lanthorn-*' | wc -l) beside a target"

run "$session/many.exe" /a '/d:C:\Killed' </dev/null >/dev/null 2>&1
# The tree of a clean installation: the product's files as built, and the
# uninstaller with its records.
listing() { (cd "$1" && find . -type f -printf '%p %s\n' | LC_ALL=C sort); }
status=0
if ! diff <(listing "$project/files") <(cd "$target" && find . -path ./Uninstall -prune -o -type f -printf '%p %s\n' |
        LC_ALL=C sort) >"$session/tree.diff"; then
    echo "killed-installer: the tree after the second run differs from a clean installation:"
    cat "$session/tree.diff"
    status=1
fi
if [ "$(cd "$target/Uninstall" 2>/dev/null && ls | tr '\n' ' ')" != "Uninstall.DAT Uninstall.exe " ]; then
    echo "killed-installer: the uninstall folder holds: $(ls "$target/Uninstall" 2>/dev/null | tr '\n' ' ')"
    status=1
fi
for f in $(cd "$project/files" && find . -type f); do
    if ! cmp -s "$target/$f" "$project/files/$f"; then
        echo "killed-installer: $f differs from the file built into the installer"
        status=1
    fi
done
[ $status = 0 ] && echo "killed-installer: the second run left the tree of a clean installation"
exit $status
