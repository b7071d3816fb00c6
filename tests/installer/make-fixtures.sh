#!/bin/sh
# Makes the installers that the installer tests run: each project of
# PROJECT_DIR built by the native lanthorn-build on the installer program
# just built, and the builder's table of damaged installers (with
# expected.txt) on the same program. Further project files given after
# PROJECT_DIR (the examples) are built as well, each named after its folder.
#   make-fixtures.sh OUT_DIR STUB LANTHORN_BUILD BUILDER_TESTS PROJECT_DIR [PROJECT.toml...]
set -e
out=$1
stub=$2
tool=$3
builder_tests=$4
projects=$5
for needed in "$stub" "$tool" "$builder_tests"; do
    if [ ! -f "$needed" ]; then
        echo "make-fixtures: $needed is missing (the native build makes it: make native)" >&2
        exit 1
    fi
done
# The damaged installers are built in folders of their own.
stub=$(cd "$(dirname "$stub")" && pwd)/$(basename "$stub")
rm -rf "$out"
mkdir -p "$out/corrupt"
for project in "$projects"/*.toml; do
    "$tool" "$project" -o "$out/$(basename "$project" .toml).exe" --stub "$stub" --quiet
done
# A signed installer: the plain project under another name with a [sign]
# table, signed with a certificate made here.
signed="$out/signed-project"
mkdir -p "$signed"
cp -r "$projects/files" "$signed/files"
if ! openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj '/CN=Lanthorn Test Signer' \
        -keyout "$signed/key.pem" -out "$signed/cert.pem" >"$out/openssl.log" 2>&1; then
    cat "$out/openssl.log" >&2
    exit 1
fi
{
    sed 's/^name = .*/name = "Lanthorn Installer Test Signed"/' "$projects/plain.toml"
    printf '\n[sign]\ncertificate = "cert.pem"\nkey = "key.pem"\n'
} >"$signed/project.toml"
"$tool" "$signed/project.toml" -o "$out/signed.exe" --stub "$stub" --quiet
# The Unicode installers: a product of many scripts, and one of the older
# kind whose texts are in Windows-1252.
sh "$(dirname "$0")/make-unicode-project.sh" "$out/unicode-project"
"$tool" "$out/unicode-project/project.toml" -o "$out/unicode.exe" --stub "$stub" --quiet
"$tool" "$out/unicode-project/old/project.toml" -o "$out/old-kind.exe" --stub "$stub" --quiet
shift 5
for project in "$@"; do
    "$tool" "$project" -o "$out/$(basename "$(dirname "$project")").exe" --stub "$stub" --quiet
done
if ! LANTHORN_CORRUPT_DIR="$out/corrupt" LANTHORN_STUB="$stub" "$builder_tests" \
        --gtest_filter='CorruptInstallerTest.*' >"$out/corrupt.log" 2>&1; then
    cat "$out/corrupt.log" >&2
    exit 1
fi
echo "make-fixtures: $(ls "$out"/*.exe | wc -l) installers, $(wc -l <"$out/corrupt/expected.txt") damaged ones"
