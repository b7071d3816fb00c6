#!/bin/bash
# The residue check: installs a product with /a in a Wine prefix of its own
# (with more installers given, each in turn: the later ones upgrade or
# reinstall the product), uninstalls it with the QuietUninstallString of the
# uninstall key the installations added, waits for the uninstaller's
# self-removal, and compares the whole prefix with how it was before: every
# file and folder under drive_c and every registry key and value of the
# machine and the user. Only the entries that Wine itself changes (listed
# below) may differ.
# lanthorn-build residue-check runs this script; so do the tests.
#   residue-check.sh [--keep] [--session DIR] [--template PREFIX] SETUP.exe [LATER.exe...]
# --session: the folder for the prefix and the snapshots (default: a new
#   temporary folder, removed at the end unless --keep).
# --template: a prefix that wineboot made, copied instead of booting a new
#   one (the tests pass their session's).
# Exit code 0: nothing left; 1: something left or a run failed; 2: usage.
set -u
keep=0
session=
template=
installers=()
while [ $# -gt 0 ]; do
    case "$1" in
    --keep) keep=1 ;;
    --session) session=${2:-}; shift ;;
    --template) template=${2:-}; shift ;;
    -*) echo "residue-check: unknown option $1" >&2; exit 2 ;;
    *)
        if [ ! -f "$1" ]; then
            echo "residue-check: $1: no such file" >&2
            exit 1
        fi
        installers+=("$(cd "$(dirname "$1")" && pwd)/$(basename "$1")")
        ;;
    esac
    shift
done
if [ ${#installers[@]} = 0 ]; then
    echo "usage: residue-check.sh [--keep] [--session DIR] [--template PREFIX] SETUP.exe [LATER.exe...]" >&2
    exit 2
fi
for tool in Xvfb iconv; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "residue-check: $tool is missing (Debian: apt-get install xvfb libc-bin)" >&2
        exit 1
    fi
done
if [ ! -x /usr/lib/wine/wine64 ]; then
    echo "residue-check: wine64 is missing (Debian: apt-get install wine wine64)" >&2
    exit 1
fi
# The Wine session scripts: beside this one where lanthorn-build is
# installed (share/lanthorn/scripts), else in the source tree's tests/wine.
here=$(cd "$(dirname "$0")" && pwd)
wine_scripts=$here
[ -f "$wine_scripts/wine-session.sh" ] || wine_scripts=$(cd "$here/.." && pwd)/tests/wine
made_session=0
if [ -z "$session" ]; then
    session=$(mktemp -d "${TMPDIR:-/tmp}/lanthorn-residue.XXXXXX")
    made_session=1
fi
mkdir -p "$session"
session=$(cd "$session" && pwd)

if [ -n "$template" ]; then
    LANTHORN_WINE_TEMPLATE=$template bash "$wine_scripts/wine-session.sh" start "$session" >/dev/null || exit 1
else
    echo "residue-check: making a Wine prefix in $session (takes a minute)"
    bash "$wine_scripts/wine-session.sh" start "$session" >/dev/null || exit 1
fi
finish() {
    bash "$wine_scripts/wine-session.sh" stop "$session" >/dev/null 2>&1
    if [ $keep = 1 ]; then
        echo "residue-check: kept the prefix and the snapshots in $session"
    elif [ $made_session = 1 ]; then
        rm -rf "$session"
    fi
}
trap finish EXIT
drive_c=$session/prefix/drive_c
run() { bash "$wine_scripts/run-in-wine.sh" "$session" "$@"; }

# Entries that Wine changes by itself, whatever the program does:
# - the temporary folders' contents (Wine's own start-up files come and go);
# - the time stamps of the display and graphics drivers, written at every
#   start of the session;
# - the console's settings, written when cmd.exe first opens a console;
# - ProxyEnable, written by Wine's WinInet when it is first used (the
#   notification request);
# - regedit's own last-key value.
filter_files() {
    grep -v -E '^\./(windows/temp|users/[^/]+/(Temp|AppData/Local/Temp))(/|$)'
}
filter_registry() {
    grep -v -E '^\[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\(Class|Video)\\[^|]*\|"DriverDateData"=' |
        grep -v -E '^\[HKEY_CURRENT_USER\\Console\]' |
        grep -v -E '^\[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\]\|"ProxyEnable"=' |
        grep -v -E '\|"LastKey"='
}

# One line per key and one per value, the value's line led by its key; a
# value written over several lines (hex data) joined into one.
flatten_registry() {
    awk '
        /^\[/ { key = $0; print key; next }
        /^$/ { next }
        {
            line = $0
            while (line ~ /\\$/ && (getline more) > 0) { sub(/\\$/, "", line); sub(/^ +/, "", more); line = line more }
            print key "|" line
        }'
}

snapshot() {
    local out=$1
    (cd "$drive_c" && find . -mindepth 1 | LC_ALL=C sort | filter_files) >"$out.files"
    : >"$out.registry"
    for hive in HKEY_LOCAL_MACHINE HKEY_CURRENT_USER; do
        rm -f "$drive_c/residue-export.reg"
        run regedit /E 'C:\residue-export.reg' "$hive" </dev/null >/dev/null 2>&1
        # regedit writes UTF-16; the keys' order is the registry's own.
        iconv -f UTF-16LE -t UTF-8 "$drive_c/residue-export.reg" | tr -d '\r' | sed 's/^\xEF\xBB\xBF//' |
            flatten_registry | filter_registry >>"$out.registry"
        rm -f "$drive_c/residue-export.reg"
    done
}

# The uninstall keys and their values from regedit's export (UTF-16): reg
# query writes its output in the console's code page, which loses the
# letters of other scripts.
uninstall_root='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall'
export_key() {
    rm -f "$drive_c/residue-key.reg"
    run regedit /E 'C:\residue-key.reg' "$1" </dev/null >/dev/null 2>&1
    iconv -f UTF-16LE -t UTF-8 "$drive_c/residue-key.reg" 2>/dev/null | tr -d '\r' | sed 's/^\xEF\xBB\xBF//'
    rm -f "$drive_c/residue-key.reg"
}
uninstall_keys() {
    export_key "$uninstall_root" | LC_ALL=C grep -a -i '^\[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\[^\\]*\]$' |
        sed 's/^\[//; s/\]$//' | LC_ALL=C sort
}

work=$session/residue
rm -rf "$work"
mkdir -p "$work"
snapshot "$work/before"
uninstall_keys >"$work/keys.before"

for installer in "${installers[@]}"; do
    echo "residue-check: installing $(basename "$installer") /a"
    run "$installer" /a </dev/null >>"$work/install.out" 2>&1
    code=$?
    if [ "$code" != 1 ] && [ "$code" != 0 ] && [ "$code" != 3010 ]; then
        echo "residue-check: the installation ended with exit code $code"
        exit 1
    fi
    uninstall_keys >"$work/keys.after"
    added=$(comm -13 "$work/keys.before" "$work/keys.after")
    if [ -z "$added" ] || [ "$(printf '%s\n' "$added" | wc -l)" != 1 ]; then
        echo "residue-check: expected the installations to add one uninstall key; they added: ${added:-none}"
        exit 1
    fi
done
key=$added
# A text value as the export writes it: "Name"="text", with \\ and \" inside.
value() {
    export_key "$key" | LC_ALL=C grep -a "^\"$1\"=\"" | head -n 1 |
        sed 's/^"[^"]*"="//; s/"$//; s/\\"/"/g; s/\\\\/\\/g'
}
quiet=$(value QuietUninstallString)
location=$(value InstallLocation)
if [ -z "$quiet" ]; then
    echo "residue-check: no QuietUninstallString in $key"
    exit 1
fi
echo "residue-check: uninstalling with $quiet"
# The command reaches the batch through the environment: the interpreter
# reads the file itself in the OEM code page.
printf '@%%RESIDUE_UNINSTALL%%\r\n@exit /b %%errorlevel%%\r\n' >"$drive_c/residue-uninstall.bat"
RESIDUE_UNINSTALL=$quiet run cmd /c 'C:\residue-uninstall.bat' </dev/null >"$work/uninstall.out" 2>&1
code=$?
rm -f "$drive_c/residue-uninstall.bat"
if [ "$code" != 0 ]; then
    echo "residue-check: the uninstallation ended with exit code $code"
    exit 1
fi

# The self-removal batch gives up after about 30 seconds.
unix_location=
[ -n "$location" ] && unix_location=$(run winepath -u "$location" 2>/dev/null | tr -d '\r')
for _ in $(seq 1 80); do
    left=$(find "$drive_c/windows/temp" "$drive_c"/users/*/Temp "$drive_c"/users/*/AppData/Local/Temp \
        -maxdepth 1 -name 'lanthorn-*' 2>/dev/null | head -n 1)
    if [ -z "$left" ] && { [ -z "$unix_location" ] || [ ! -e "$unix_location" ]; }; then break; fi
    sleep 0.5
done
snapshot "$work/after"

status=0
if ! diff -u "$work/before.files" "$work/after.files" >"$work/files.diff"; then
    echo "residue-check: files and folders added, changed or left under drive_c:"
    grep '^[-+][^-+]' "$work/files.diff"
    status=1
fi
if ! diff -u "$work/before.registry" "$work/after.registry" >"$work/registry.diff"; then
    echo "residue-check: registry keys and values added, changed or left:"
    grep '^[-+][^-+]' "$work/registry.diff"
    status=1
fi
[ $status = 0 ] && echo "residue-check: OK, nothing left behind"
exit $status
