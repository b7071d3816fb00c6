#!/bin/bash
# The uninstaller a signed installer writes is signed: installed under
# wine64, its Uninstall.exe verifies with osslsigncode under the test's own
# certificate (for an archive in the section and one behind it), and it
# uninstalls the product. The uninstaller of the same product built unsigned
# carries no certificate table and a cleared checksum, as before.
#   signed-uninstaller.sh LANTHORN_BUILD STUB SESSION_DIR TEMPLATE_PREFIX
set -u
tool=$1
stub=$2
session=$3
template=$4
root=$(cd "$(dirname "$0")/../.." && pwd)
for program in openssl osslsigncode; do
    if ! command -v $program >/dev/null 2>&1; then
        echo "signed-uninstaller: $program is missing (Debian: apt-get install openssl osslsigncode)"
        exit 77
    fi
done
mkdir -p "$session"
session=$(cd "$session" && pwd)
work=$session/work
rm -rf "$work"
mkdir -p "$work/files"
printf 'hello\r\n' >"$work/files/readme.txt"
head -c 5001 /dev/urandom >"$work/files/data.bin"
openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj '/CN=Lanthorn Test Signer' \
    -addext extendedKeyUsage=codeSigning -keyout "$work/key.pem" -out "$work/cert.pem" >"$work/openssl.log" 2>&1 ||
    { cat "$work/openssl.log"; exit 1; }
# project NAME [EXTRA TOML]
project() {
    printf '[product]\nname = "LanthornSigned%s"\nversion = "1.0"\n%s\n[[files]]\nsource = "files"\n' \
        "$1" "${2:-}" >"$work/$1.toml"
    "$tool" "$work/$1.toml" -o "$session/$1.exe" --stub "$stub" --quiet || exit 1
}
sign='[sign]
certificate = "cert.pem"
key = "key.pem"
description = "Lanthorn signed uninstaller test"
time = 1700000000'
project Section "$sign"
project Behind "$sign
[archive]
in_file = true"
project Unsigned

LANTHORN_WINE_TEMPLATE=$template bash "$root/tests/wine/wine-session.sh" start "$session" >/dev/null || exit 1
trap 'bash "$root/tests/wine/wine-session.sh" stop "$session" >/dev/null 2>&1' EXIT
run() { bash "$root/tests/wine/run-in-wine.sh" "$session" "$@" </dev/null >/dev/null 2>&1; }
drive_c=$session/prefix/drive_c
# The certificate table's directory entry and the checksum of a PE file.
pe_fields() {
    python3 - "$1" <<'EOF'
import struct, sys
b = open(sys.argv[1], 'rb').read()
pe = struct.unpack_from('<I', b, 0x3C)[0]
directories = pe + 24 + (112 if struct.unpack_from('<H', b, pe + 24)[0] == 0x20B else 96)
offset, size = struct.unpack_from('<II', b, directories + 32)
print(offset, size, struct.unpack_from('<I', b, pe + 88)[0])
EOF
}

status=0
for name in Section Behind Unsigned; do
    run "$session/$name.exe" /a "/d:C:\\$name"
    uninstaller=$drive_c/$name/Uninstall.exe
    if [ ! -f "$uninstaller" ]; then
        echo "signed-uninstaller: $name: no uninstaller was written"
        status=1
        continue
    fi
    read -r offset size checksum <<<"$(pe_fields "$uninstaller")"
    if [ $name = Unsigned ]; then
        if [ "$offset $size $checksum" != "0 0 0" ]; then
            echo "signed-uninstaller: the unsigned product's uninstaller has a certificate entry $offset/$size, checksum $checksum"
            status=1
        fi
    elif ! osslsigncode verify -CAfile "$work/cert.pem" -in "$uninstaller" >"$work/$name-verify.log" 2>&1; then
        echo "signed-uninstaller: $name: the installed Uninstall.exe does not verify:"
        cat "$work/$name-verify.log"
        status=1
    else
        echo "signed-uninstaller: $name: Uninstall.exe ($(stat -c %s "$uninstaller") bytes, certificate table of $size bytes) verifies"
    fi
    run "$uninstaller" /a "/u:LanthornSigned$name"
    code=$?
    if [ $code != 0 ]; then
        echo "signed-uninstaller: $name: the uninstaller ended with $code"
        status=1
    fi
done
exit $status
