#!/bin/bash
# Runs one Windows program inside the shared test session (see
# wine-session.sh) and passes its exit code on.
#   run-in-wine.sh SESSION_DIR PROGRAM.exe [ARGS...]
session=$1
shift
export WINEPREFIX="$session/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
if [ -f "$session/display" ]; then
    export DISPLAY=$(cat "$session/display")
fi
exec /usr/lib/wine/wine64 "$@"
