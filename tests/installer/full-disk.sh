#!/bin/bash
# A full disk: a small tmpfs, mounted here and mapped as drive M: of a Wine
# prefix of the test's own.
# 1. An installation larger than the drive must end before writing anything
#    there, with exit code 1, and leave a log in the temporary folder that
#    names the shortfall.
# 2. An installation that fits, but whose drive another writer fills before
#    the file step (here its own pre-installation batch), is rolled back: it
#    ends with exit code 1, leaves nothing on the drive but the other
#    writer's file, registers no uninstaller, and its log in the temporary
#    folder names the file it could not write.
# Skipped (exit 77) where mounting is refused.
#   full-disk.sh LANTHORN_BUILD STUB SESSION_DIR TEMPLATE_PREFIX
set -u
tool=$1
stub=$2
session=$3
template=$4
root=$(cd "$(dirname "$0")/../.." && pwd)

mkdir -p "$session"
session=$(cd "$session" && pwd)
disk=$session/disk
mkdir -p "$disk"
umount "$disk" 2>/dev/null
if ! mount -t tmpfs -o size=4m lanthorn-full-disk "$disk" 2>"$session/mount.log"; then
    echo "full-disk: skipped: a tmpfs cannot be mounted here ($(cat "$session/mount.log"))"
    exit 77
fi
# A passing run leaves no prefix behind (it takes most of a gigabyte).
cleanup() {
    code=$?
    bash "$root/tests/wine/wine-session.sh" stop "$session" >/dev/null 2>&1
    umount "$disk" 2>/dev/null
    [ $code = 0 ] && rm -rf "$session/prefix"
}
trap cleanup EXIT

# 6 MB that no codec makes smaller.
project=$session/project
rm -rf "$project"
mkdir -p "$project/files"
head -c 6291456 /dev/urandom >"$project/files/big.bin"
printf '[product]\nname = "Lanthorn Full Disk Test"\nversion = "1.0"\n[uninstall]\nsubfolder = "Uninstall"\n[[files]]\nsource = "files"\n' \
    >"$project/project.toml"
"$tool" "$project/project.toml" -o "$session/big.exe" --stub "$stub" --quiet || exit 1

LANTHORN_WINE_TEMPLATE=$template bash "$root/tests/wine/wine-session.sh" start "$session" >/dev/null || exit 1
ln -sfn "$disk" "$session/prefix/dosdevices/m:"
run() { bash "$root/tests/wine/run-in-wine.sh" "$session" "$@"; }

status=0
run "$session/big.exe" /a '/d:M:\Big' </dev/null >/dev/null 2>&1
code=$?
if [ "$code" != 1 ]; then
    echo "full-disk: the installation ended with exit code $code, not 1"
    status=1
fi
left=$(cd "$disk" && find . -mindepth 1)
if [ -n "$left" ]; then
    echo "full-disk: the installation wrote to the full drive:"
    echo "$left"
    status=1
fi
log=$(grep -l "Not enough free space" "$session"/prefix/drive_c/users/*/Temp/*Install*.LOG \
    "$session"/prefix/drive_c/users/*/AppData/Local/Temp/*Install*.LOG 2>/dev/null | head -n 1)
if [ -z "$log" ]; then
    echo "full-disk: no log in the temporary folder names the shortfall"
    status=1
else
    echo "full-disk: the log in the temporary folder says:"
    tr -d '\r' <"$log" | sed -n '1,2p;/Not enough free space/p'
fi
[ $status = 0 ] && echo "full-disk: refused before the first write, as it should be"

# 2. 2.7 MB of files fit the 4 MB drive, until 1.9 MB of another writer's
#    come first.
rm -rf "$disk"/*
fill=$session/fill
rm -rf "$fill"
mkdir -p "$fill/files"
for i in 1 2 3 4 5 6; do head -c 450000 /dev/urandom >"$fill/files/part$i.bin"; done
head -c 1900000 /dev/urandom >"$session/filler.bin"
filler="Z:$(printf '%s' "$session/filler.bin" | tr / '\\')"
cat >"$fill/project.toml" <<TOML
[product]
name = "Lanthorn Full Disk Fill Test"
version = "1.0"
[uninstall]
subfolder = "Uninstall"
[batches]
pre_install = '''copy "$filler" "M:\filler.bin"'''
[[files]]
source = "files"
TOML
"$tool" "$fill/project.toml" -o "$session/fill.exe" --stub "$stub" --quiet || exit 1
run "$session/fill.exe" /a '/d:M:\Fill' </dev/null >/dev/null 2>&1
code=$?
if [ "$code" != 1 ]; then
    echo "full-disk: the filled installation ended with exit code $code, not 1"
    status=1
fi
if [ ! -f "$disk/filler.bin" ]; then
    echo "full-disk: the drive did not fill up as the test meant it to"
    status=1
fi
left=$(cd "$disk" && find . -mindepth 1 ! -name filler.bin)
if [ -n "$left" ]; then
    echo "full-disk: the rolled-back installation left on the drive:"
    echo "$left"
    status=1
fi
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Lanthorn Full Disk Fill Test'
if run reg query "$key" >/dev/null 2>&1; then
    echo "full-disk: the rolled-back installation left its uninstall key"
    status=1
fi
log=$(grep -l "Lanthorn Full Disk Fill Test" "$session"/prefix/drive_c/users/*/Temp/*Install*.LOG \
    "$session"/prefix/drive_c/users/*/AppData/Local/Temp/*Install*.LOG 2>/dev/null | head -n 1)
if [ -z "$log" ] || ! grep -q "Failed to write the file M:.Fill.part" "$log" || ! grep -q "rolled back" "$log"; then
    echo "full-disk: no log in the temporary folder names the file that could not be written and the rollback"
    status=1
else
    echo "full-disk: the rolled-back installation's log says:"
    tr -d '\r' <"$log" | sed -n '1p;/Failed to write the file/,+1p;/undone/p'
fi
[ $status = 0 ] && echo "full-disk: refused, or rolled back with nothing left, as it should be"
exit $status
