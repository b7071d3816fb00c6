#!/bin/sh
# Saves a picture of the whole X display of a Wine test session (the Wine
# desktop with every window on it), for looking at a dialog while a test or
# a uidriver script waits (see docs/testing.md).
#   screenshot.sh SESSION_DIR OUT.png     e.g. build/mingw64/wine shot.png
session=$1
out=$2
if [ ! -f "$session/display" ]; then
    echo "screenshot: no session display in $session" >&2
    exit 1
fi
DISPLAY=$(cat "$session/display") exec import -window root "$out"
