#!/bin/bash
# make demo: builds examples/demo into build/demo/DemoSetup.exe, installs it
# with /a under wine64 in a fresh private prefix (build/demo/prefix), and
# shows what a user would check: the installed tree, the Start-menu folder
# with each shortcut's target, the uninstall key's values, Install.LOG, and
# the installed program running.
#   demo.sh BUILD_DIR
set -eu
build=$(cd "${1:-build}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
demo=$build/demo
stage=$demo/stage

echo "== Building the demo installer"
rm -rf "$stage"
mkdir -p "$stage/bin"
cp "$root/examples/demo/project.toml" "$root/examples/demo/readme.txt" "$root/examples/demo/license.txt" "$stage/"
cp -r "$root/examples/demo/docs" "$stage/docs"
cp "$build/win64/demo/bin/DemoApp.exe" "$build/win64/demo/bin/DemoLib.dll" "$stage/bin/"
"$build/bin/lanthorn-build" "$stage/project.toml" -o "$demo/DemoSetup.exe" --stub "$build/win64/lanthorn-stub.exe"

echo
echo "== Installing it with /a in a fresh Wine prefix ($demo/prefix)"
session=$demo
"$root/tests/wine/wine-session.sh" stop "$session" >/dev/null 2>&1 || true
rm -rf "$demo/prefix"
"$root/tests/wine/wine-session.sh" start "$session" >/dev/null
trap '"$root/tests/wine/wine-session.sh" stop "$session" >/dev/null 2>&1' EXIT
run() { "$root/tests/wine/run-in-wine.sh" "$session" "$@"; }

set +e
run "$demo/DemoSetup.exe" /a
code=$?
set -e
echo "DemoSetup.exe /a ended with exit code $code (an installation run always ends with 1)"

drive_c=$demo/prefix/drive_c
installed=$(find "$drive_c" -maxdepth 3 -type d -path '*/Lanthorn/Demo' 2>/dev/null | head -n 1)
echo
echo "== Installed tree"
if [ -n "$installed" ]; then
    (cd "$installed" && find . -type f -printf '%10s  %TY-%Tm-%Td %TH:%TM  %p\n' | sort -k4)
else
    echo "(nothing installed)"
fi

# The target a .lnk file names: the local base path of its LinkInfo.
link_target() {
    python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
flags = struct.unpack_from("<I", data, 0x14)[0]
pos = 0x4C
if flags & 0x1:
    pos += 2 + struct.unpack_from("<H", data, pos)[0]
if flags & 0x2:
    base = pos + struct.unpack_from("<I", data, pos + 16)[0]
    print(data[base:data.index(b"\0", base)].decode("cp1252"))
else:
    print("(no target path stored)")
PY
}

echo
echo "== Start-menu folder"
menu=$(find "$drive_c" -type d -path '*/Start Menu/Programs/Lanthorn Demo' 2>/dev/null | head -n 1)
if [ -n "$menu" ]; then
    echo "${menu#"$drive_c"/}"
    find "$menu" -maxdepth 1 -iname '*.lnk' | sort | while read -r link; do
        echo "  $(basename "$link") -> $(link_target "$link")"
    done
else
    echo "(no Start-menu folder)"
fi

echo
echo "== Uninstall key HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lanthorn Demo"
run reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Lanthorn Demo' 2>/dev/null | tr -d '\r' | sed '/^$/d' || echo "(no uninstall key)"

echo
echo "== Install.LOG"
if [ -n "$installed" ] && [ -f "$installed/Uninstall/Install.LOG" ]; then
    tr -d '\r' <"$installed/Uninstall/Install.LOG"
else
    echo "(no Install.LOG)"
fi

if [ -n "$installed" ] && [ -f "$installed/DemoApp.exe" ]; then
    echo
    echo "== The installed program"
    run "$installed/DemoApp.exe" /print | tr -d '\r'
fi
