#!/bin/bash
# The wizard walked through the UI driver (tests/installer/wizard/*.uid) in
# a Wine prefix of the test's own, with a drive M: that is a small tmpfs
# mounted here:
# - the directory page's space lines for the folder as typed: on C:, on a
#   drive that does not exist, and on M: (4.00 MB free);
# - a product whose files fit M: but not with its uninstaller: the page
#   asks before it goes on;
# - examples/complete with the Start-menu page's box ticked: installed, it
#   has nothing in the Start menu (its start-up link aside, which is no
#   Start-menu shortcut), no ProductStartMenu in its uninstall key, and its
#   uninstaller removes it all the same;
# - the demo without /a: Back, and the question before Cancel.
# Where a tmpfs cannot be mounted, the walks on M: are skipped (said so)
# and the others run.
#   wizard-walks.sh LANTHORN_BUILD STUB SESSION_DIR TEMPLATE_PREFIX UIDRIVER COMPLETE.exe DEMO.exe
set -u
tool=$1
stub=$2
session=$3
template=$4
uidriver=$5
complete=$6
demo=$7
root=$(cd "$(dirname "$0")/../.." && pwd)
scripts=$root/tests/installer/wizard

mkdir -p "$session"
session=$(cd "$session" && pwd)
bin=$session/bin
disk=$session/disk
rm -rf "$bin"
mkdir -p "$bin" "$disk"
cp "$uidriver" "$bin/uidriver.exe"
cp "$complete" "$bin/complete.exe"
cp "$demo" "$bin/DemoSetup.exe"

umount "$disk" 2>/dev/null
mounted=0
if mount -t tmpfs -o size=4m lanthorn-wizard-disk "$disk" 2>"$session/mount.log"; then
    mounted=1
else
    echo "wizard-walks: the walks on drive M: are skipped: a tmpfs cannot be mounted here ($(cat "$session/mount.log"))"
fi
cleanup() {
    bash "$root/tests/wine/wine-session.sh" stop "$session" >/dev/null 2>&1
    [ $mounted = 1 ] && umount "$disk" 2>/dev/null
}
trap cleanup EXIT

# Files of 4 MB less 128 KB, in whole clusters: they fit the drive, the
# uninstaller with them does not.
project=$session/tight
rm -rf "$project"
mkdir -p "$project/files"
head -c 4063232 /dev/zero >"$project/files/tight.bin"
printf '[product]\nname = "Tight"\nversion = "1.0"\n[archive]\ncompress = false\n[[files]]\nsource = "files"\n' \
    >"$project/project.toml"
"$tool" "$project/project.toml" -o "$bin/tight.exe" --stub "$stub" --quiet || exit 1

LANTHORN_WINE_TEMPLATE=$template bash "$root/tests/wine/wine-session.sh" start "$session" >/dev/null || exit 1
prefix=$session/prefix
[ $mounted = 1 ] && ln -sfn "$disk" "$prefix/dosdevices/m:"
run() { bash "$root/tests/wine/run-in-wine.sh" "$session" "$@"; }
winbin="Z:$(printf '%s' "$bin" | tr / '\\')"

status=0
walk() {
    cp "$scripts/$1" "$bin/$1"
    run "$bin/uidriver.exe" --script "$winbin\\$1" >"$session/${1%.uid}.log" 2>&1
    local code=$?
    if [ $code != 0 ]; then
        echo "wizard-walks: $1 failed (uidriver exit code $code):"
        grep -E '"event":"(fail|timeout|exit|error)"' "$session/${1%.uid}.log" | tail -n 5
        status=1
    else
        echo "wizard-walks: $1 passed"
    fi
}

walk space-lines.uid
if [ $mounted = 1 ]; then
    walk space-other-drive.uid
    walk space-short.uid
    left=$(cd "$disk" && find . -mindepth 1)
    if [ -n "$left" ]; then
        echo "wizard-walks: the cancelled runs left on M:: $left"
        status=1
    fi
fi
left=$(ls "$prefix/drive_c" | grep -E '^(Space Walk|Tight)$')
if [ -n "$left" ]; then
    echo "wizard-walks: the cancelled runs left folders: $left"
    status=1
fi

programs="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
before=$(cd "$programs" && find . | sort)
walk no-start-menu.uid
after=$(cd "$programs" && find . | sort)
added=$(comm -13 <(printf '%s\n' "$before") <(printf '%s\n' "$after"))
# The start-up link is made in the start-up folder, not in the Start-menu
# folder: the box leaves it.
if [ "$(printf '%s' "$added" | tr 'A-Z' 'a-z')" != "./startup/lantern notes reminder.lnk" ]; then
    echo "wizard-walks: with the box ticked the Start menu gained:"
    printf '%s\n' "$added"
    status=1
fi
if [ ! -f "$prefix/drive_c/Box Walk/Lantern Notes/notes.cmd" ]; then
    echo "wizard-walks: the installation with the box ticked installed nothing"
    status=1
fi
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Lantern Notes'
if run reg query "$key" /v ProductStartMenu >/dev/null 2>&1; then
    echo "wizard-walks: the uninstall key records a Start-menu folder"
    status=1
fi
quiet=$(run reg query "$key" /v QuietUninstallString 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ[[:space:]]*//p')
if [ -z "$quiet" ]; then
    echo "wizard-walks: the installation registered no uninstaller"
    status=1
else
    printf '@%s\r\n@exit /b %%errorlevel%%\r\n' "$quiet" >"$prefix/drive_c/wizard-uninstall.bat"
    run cmd /c 'C:\wizard-uninstall.bat' </dev/null >/dev/null 2>&1
    code=$?
    [ "$code" = 0 ] || { echo "wizard-walks: its uninstallation ended with exit code $code"; status=1; }
    for _ in $(seq 1 80); do
        [ -e "$prefix/drive_c/Box Walk" ] || break
        sleep 0.5
    done
    if [ -e "$prefix/drive_c/Box Walk" ]; then
        echo "wizard-walks: the uninstaller left the installation folder"
        status=1
    fi
    after=$(cd "$programs" && find . | sort)
    if [ "$after" != "$before" ]; then
        echo "wizard-walks: after the uninstallation the Start menu is not as it was"
        status=1
    fi
fi

walk demo.uid
exit $status
