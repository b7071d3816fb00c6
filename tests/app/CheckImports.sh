#!/bin/sh
# Fails when a program imports a DLL that Windows might take from the
# program's own folder. A static import is loaded with the program, before
# its first line can restrict where DLLs come from; only known DLLs, which
# the loader always takes from the system folder, may be imported.
# Everything else, the common controls included (they come from the
# side-by-side store, not from the known DLLs), is loaded at run time.
#   CheckImports.sh OBJDUMP PROGRAM.exe [FORMAT]
# FORMAT, when given, is the file format objdump must find (pei-i386 for
# the 32-bit program, pei-x86-64 for the 64-bit one).
objdump=$1
program=$2
expected=${3:-}
allowed="kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll comdlg32.dll shlwapi.dll msvcrt.dll"
if [ ! -f "$program" ]; then
    echo "CheckImports: $program is missing (it is built by: make win64 win32)" >&2
    exit 1
fi
format=$("$objdump" -f "$program" | sed -n 's/.*file format //p')
echo "$program: $format"
if [ -n "$expected" ] && [ "$format" != "$expected" ]; then
    echo "$program is $format, not $expected" >&2
    exit 1
fi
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
