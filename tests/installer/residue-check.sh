#!/bin/bash
# The residue check: installs a product with /a in a Wine prefix of its own,
# uninstalls it with the uninstall key's QuietUninstallString, waits for the
# uninstaller's self-removal, and compares the whole prefix with how it was
# before: every file and folder under drive_c and every registry key and
# value of the machine and the user. Only the entries that Wine itself
# changes on every program start may differ (listed below).
#   residue-check.sh SESSION_DIR TEMPLATE_PREFIX INSTALLER.exe "PRODUCT NAME"
set -u
session=$1
template=$2
installer=$3
product=$4
root=$(cd "$(dirname "$0")/../.." && pwd)

LANTHORN_WINE_TEMPLATE=$template bash "$root/tests/wine/wine-session.sh" start "$session" >/dev/null || exit 1
trap 'bash "$root/tests/wine/wine-session.sh" stop "$session" >/dev/null 2>&1' EXIT
session=$(cd "$session" && pwd)
drive_c=$session/prefix/drive_c
run() { bash "$root/tests/wine/run-in-wine.sh" "$session" "$@"; }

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

work=$session/residue
rm -rf "$work"
mkdir -p "$work"
snapshot "$work/before"

run "$installer" /a </dev/null >"$work/install.out" 2>&1
code=$?
if [ "$code" != 1 ]; then
    echo "residue: the installation ended with exit code $code (an installation ends with 1)"
    exit 1
fi
key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"
quiet=$(run reg query "$key" /v QuietUninstallString 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ[[:space:]]*//p')
if [ -z "$quiet" ]; then
    echo "residue: no QuietUninstallString in $key"
    exit 1
fi
location=$(run reg query "$key" /v InstallLocation 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ[[:space:]]*//p')
printf '@%s\r\n@exit /b %%errorlevel%%\r\n' "$quiet" >"$drive_c/residue-uninstall.bat"
run cmd /c 'C:\residue-uninstall.bat' </dev/null >"$work/uninstall.out" 2>&1
code=$?
rm -f "$drive_c/residue-uninstall.bat"
if [ "$code" != 0 ]; then
    echo "residue: the uninstallation ended with exit code $code"
    exit 1
fi

# The self-removal batch gives up after about 30 seconds.
unix_location=$(run winepath -u "$location" 2>/dev/null | tr -d '\r')
for _ in $(seq 1 80); do
    left=$(find "$drive_c/windows/temp" "$drive_c"/users/*/Temp "$drive_c"/users/*/AppData/Local/Temp \
        -maxdepth 1 -name 'lanthorn-*' 2>/dev/null | head -n 1)
    if [ -z "$left" ] && { [ -z "$unix_location" ] || [ ! -e "$unix_location" ]; }; then break; fi
    sleep 0.5
done
snapshot "$work/after"

status=0
if ! diff -u "$work/before.files" "$work/after.files" >"$work/files.diff"; then
    echo "residue: files and folders that changed under drive_c:"
    cat "$work/files.diff"
    status=1
fi
if ! diff -u "$work/before.registry" "$work/after.registry" >"$work/registry.diff"; then
    echo "residue: registry keys and values that changed:"
    cat "$work/registry.diff"
    status=1
fi
[ $status = 0 ] && echo "residue: $product left nothing behind"
exit $status
