#!/bin/bash
# A killed installer: an installation of many files is ended from outside
# at a checkpoint it reports to its debugger (checkpoint-run.exe ends it
# once its 25th file is in place), which leaves a registered installation
# that is not finished. The next run of the installer rolls it back and
# installs afresh: the installed tree must then be that of a clean
# installation (every file as built into the installer, the uninstaller and
# its records, nothing else: no file left half-written, no stray file
# beside a target, no journal or backup). Killed again, the registered
# uninstaller rolls it back and leaves nothing.
#   killed-installer.sh LANTHORN_BUILD STUB CHECKPOINT_RUN SESSION_DIR TEMPLATE_PREFIX
set -u
tool=$1
stub=$2
checkpoint_run=$3
session=$4
template=$5
root=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$session"
session=$(cd "$session" && pwd)

# 300 files of 256 KB each that no codec makes smaller, in a few folders,
# stored in small blocks.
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
# A passing run leaves no prefix behind (it takes most of a gigabyte).
finish() {
    code=$?
    bash "$root/tests/wine/wine-session.sh" stop "$session" >/dev/null 2>&1
    [ $code = 0 ] && rm -rf "$session/prefix" "$project"
}
trap finish EXIT
run() { bash "$root/tests/wine/run-in-wine.sh" "$session" "$@"; }
drive_c=$session/prefix/drive_c
installer="Z:$(printf '%s' "$session/many.exe" | tr / '\\')"
target=$drive_c/Killed
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Lanthorn Killed Test'
value() { run reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_[A-Z_]*[[:space:]]*//p'; }

kill_at_file_25() {
    run "$checkpoint_run" "file 25" "$installer" /a '/d:C:\Killed' </dev/null >"$session/checkpoint.out" 2>&1
    local code=$?
    if [ "$code" != 0 ]; then
        echo "killed-installer: checkpoint-run ended with $code: $(cat "$session/checkpoint.out")"
        exit 1
    fi
    echo "killed-installer: killed after $(find "$target" -name 'file*.bin' | wc -l) files," \
        "$(find "$target" -name '~lanthorn-*' | wc -l) beside a target"
    if [ -z "$(value InstallJournal)" ]; then
        echo "killed-installer: the killed run is not registered as an installation that is not finished"
        exit 1
    fi
}

status=0
kill_at_file_25
run "$session/many.exe" /a '/d:C:\Killed' </dev/null >/dev/null 2>&1
# The tree of a clean installation: the product's files as built, and the
# uninstaller with its records.
listing() { (cd "$1" && find . -type f -printf '%p %s\n' | LC_ALL=C sort); }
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
if [ -n "$(value InstallJournal)" ]; then
    echo "killed-installer: the second run left the key naming a journal"
    status=1
fi
[ $status = 0 ] && echo "killed-installer: the second run rolled the first back and left the tree of a clean installation"

# Killed once more over the clean installation (a reinstallation), then
# the registered uninstaller: nothing is left.
kill_at_file_25
quiet=$(value QuietUninstallString)
printf '@%s\r\n@exit /b %%errorlevel%%\r\n' "$quiet" >"$drive_c/killed-uninstall.bat"
run cmd /c 'C:\killed-uninstall.bat' </dev/null >/dev/null 2>&1
code=$?
rm -f "$drive_c/killed-uninstall.bat"
[ "$code" = 0 ] || { echo "killed-installer: the uninstaller ended with exit code $code"; status=1; }
for _ in $(seq 1 80); do
    [ -e "$target" ] || break
    sleep 0.5
done
if [ -e "$target" ]; then
    echo "killed-installer: the uninstaller left: $(cd "$target" && find . -mindepth 1 | head -n 20 | tr '\n' ' ')"
    status=1
fi
if run reg query "$key" >/dev/null 2>&1; then
    echo "killed-installer: the uninstaller left the uninstall key"
    status=1
fi
[ $status = 0 ] && echo "killed-installer: the registered uninstaller undid the killed run and left nothing"
exit $status
