#!/bin/bash
# Copies an example project folder (without its sources and build file) to
# OUT_DIR and puts the given built files into OUT_DIR/bin, where its project
# expects them.
#   stage-example.sh EXAMPLE_DIR OUT_DIR [BUILT_FILE...]
set -eu
example=$1
out=$2
shift 2
rm -rf "$out"
mkdir -p "$out/bin"
(cd "$example" && for entry in *; do
    case "$entry" in src | CMakeLists.txt) ;; *) cp -r "$entry" "$out/" ;; esac
done)
for file in "$@"; do
    if [ ! -f "$file" ]; then
        echo "stage-example: $file is missing (the Windows build makes it)" >&2
        exit 1
    fi
    cp "$file" "$out/bin/"
done
