#!/bin/bash
# Puts a copy of examples/complete and its COM server (built by the Windows
# build) together in one folder, from which lanthorn-build builds the
# example installer.
#   stage-complete.sh NotesPreview.dll OUT_DIR
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
exec bash "$root/tests/installer/stage-example.sh" "$root/examples/complete" "$2" "$1"
