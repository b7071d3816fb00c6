#!/bin/bash
# make demo: builds examples/demo into build/demo/DemoSetup.exe, installs it
# with /a under wine64 in a fresh private prefix (build/demo/prefix), and
# shows what a user would check: the installed tree, the Start-menu folder
# with each shortcut's target, the uninstall key's values, Install.LOG, and
# the installed program running. It then uninstalls the demo with /a, by
# the command line the uninstall key registers, and shows what is left.
#   demo.sh BUILD_DIR
set -eu
build=$(cd "${1:-build}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
demo=$build/demo
stage=$demo/stage

echo "== Building the demo installer (the CMake target DemoSetup, made by lanthorn_add_installer)"
cmake --build "$build/mingw64" --target DemoSetup
mkdir -p "$demo"
cp "$build/win64/demo/DemoSetup.exe" "$demo/DemoSetup.exe"
"$build/bin/lanthorn-build" verify "$demo/DemoSetup.exe" | tail -n 1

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
echo "DemoSetup.exe /a ended with exit code $code (the classic exit codes: every installation run ends with 1)"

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
echo "== The product's registry values (HKLM\\Software\\Lanthorn\\Demo)"
run reg query 'HKLM\Software\Lanthorn\Demo' 2>/dev/null | tr -d '\r' | sed '/^$/d' || echo "(no product key)"

echo
echo "== The file type .lanthorndemo"
for assoc_key in 'HKCR\.lanthorndemo' 'HKCR\Lanthorn.DemoDocument' 'HKCR\Lanthorn.DemoDocument\DefaultIcon' \
    'HKCR\Lanthorn.DemoDocument\shell\open' 'HKCR\Lanthorn.DemoDocument\shell\open\command'; do
    run reg query "$assoc_key" 2>/dev/null | tr -d '\r' | sed '/^$/d' || echo "(no $assoc_key)"
done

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

echo
echo "== Uninstalling it with /a (the uninstall key's QuietUninstallString)"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Lanthorn Demo'
quiet=$(run reg query "$key" /v QuietUninstallString 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ[[:space:]]*//p')
if [ -z "$quiet" ]; then
    echo "(no QuietUninstallString)"
else
    echo "$quiet"
    # The command line as registered, quotes included, through a batch file.
    printf '@%s\r\n@exit /b %%errorlevel%%\r\n' "$quiet" >"$drive_c/uninstall-demo.bat"
    set +e
    run cmd /c 'C:\uninstall-demo.bat'
    code=$?
    set -e
    rm -f "$drive_c/uninstall-demo.bat"
    echo "The uninstall run ended with exit code $code (0: removed)"
fi

# The uninstaller removes its own file and folders by a batch that runs
# once it has ended; that batch gives up after about 30 seconds.
if [ -n "$installed" ]; then
    for _ in $(seq 1 60); do
        [ -d "$installed" ] || break
        sleep 0.5
    done
fi

echo
echo "== Left after the uninstallation"
if [ -n "$installed" ] && [ -d "$installed" ]; then
    echo "${installed#"$drive_c"/}:"
    (cd "$installed" && find . -mindepth 1 | sort | sed 's/^/  /')
else
    echo "(installation folder gone)"
fi
if [ -n "$menu" ] && [ -d "$menu" ]; then
    echo "Start-menu folder still there: ${menu#"$drive_c"/}"
else
    echo "(Start-menu folder gone)"
fi
if run reg query "$key" >/dev/null 2>&1; then
    echo "Uninstall key still there: $key"
else
    echo "(uninstall key gone)"
fi
for gone_key in 'HKLM\Software\Lanthorn' 'HKCU\Software\Lanthorn' 'HKCR\.lanthorndemo' 'HKCR\Lanthorn.DemoDocument'; do
    if run reg query "$gone_key" >/dev/null 2>&1; then
        echo "Still there: $gone_key"
    else
        echo "($gone_key gone)"
    fi
done
