#!/bin/sh
# Fails when a program imports a DLL that Windows might take from the
# program's own folder. Only DLLs that the loader always takes from the
# system folder (known DLLs) may be imported statically; comctl32 comes
# through the manifest's side-by-side dependency. Everything else must be
# loaded at run time by full path.
#   CheckImports.sh OBJDUMP PROGRAM.exe
objdump=$1
program=$2
allowed="kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll comdlg32.dll shlwapi.dll comctl32.dll msvcrt.dll"
dlls=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
if [ -z "$dlls" ]; then
    echo "no import table found in $program" >&2
    exit 1
fi
status=0
for dll in $dlls; do
    case " $allowed " in
        *" $dll "*) echo "ok: $dll" ;;
        *) echo "NOT ALLOWED: $dll" >&2; status=1 ;;
    esac
done
# No delay-loaded DLLs either: they are resolved by bare name at run time.
delay=$("$objdump" -p "$program" | awk '/Delay Import Directory/ {print $4}')
if [ -n "$delay" ] && [ "$delay" != "00000000" ]; then
    echo "NOT ALLOWED: delay-load imports" >&2
    status=1
fi
exit $status
