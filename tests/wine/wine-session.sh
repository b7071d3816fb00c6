#!/bin/bash
# Starts or stops the Wine session that the Windows tests of one ctest run
# share: a private WINEPREFIX under the session folder, a persistent
# wineserver (each program start then costs ~0.1 s), an Xvfb display and a
# Wine desktop process kept up so that windowed programs start at once.
# Every start begins from a clean copy of a template prefix that wineboot
# made once, so nothing a test left behind (a value, an override, an
# installed product) reaches the next run.
#   wine-session.sh start|stop SESSION_DIR
set -u
action=$1
# Wine takes only absolute prefix paths.
mkdir -p "$2"
session=$(cd "$2" && pwd)
# No .NET or Gecko set-up, and no desktop-menu entries made for the links
# the installers create (Wine would write them into the real home folder).
export WINEPREFIX="$session/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
[ -x "$WINESERVER" ] || WINESERVER=wineserver

stop() {
    if [ -f "$session/display" ]; then
        DISPLAY=$(cat "$session/display") $WINESERVER -k 2>/dev/null
    else
        $WINESERVER -k 2>/dev/null
    fi
    if [ -f "$session/xvfb.pid" ]; then
        kill "$(cat "$session/xvfb.pid")" 2>/dev/null
        rm -f "$session/xvfb.pid"
    fi
    rm -f "$session/display"
    return 0
}

case "$action" in
start)
    mkdir -p "$session"
    stop
    # A display of our own; Xvfb picks a free number and tells us.
    # Everything started here outlives this script: none of it may keep
    # ctest's output pipe open, so all of it writes to files or nowhere.
    setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
        3>"$session/display.tmp" </dev/null >"$session/xvfb.log" 2>&1 &
    echo $! >"$session/xvfb.pid"
    for _ in $(seq 100); do
        [ -s "$session/display.tmp" ] && break
        sleep 0.1
    done
    if [ ! -s "$session/display.tmp" ]; then
        echo "wine-session: Xvfb did not start" >&2
        cat "$session/xvfb.log" >&2
        exit 1
    fi
    echo ":$(tr -d '\n' <"$session/display.tmp")" >"$session/display"
    rm -f "$session/display.tmp"
    export DISPLAY=$(cat "$session/display")
    # Another session's template may be named (a test that needs a prefix
    # of its own starts from the same clean state without a second boot).
    template="${LANTHORN_WINE_TEMPLATE:-$session/template}"
    # .complete is written only once wineboot has left a registry.
    if [ ! -f "$template/.complete" ]; then
        rm -rf "$template"
        if ! WINEPREFIX="$template" $WINE64 wineboot -i </dev/null >"$session/wineboot.log" 2>&1; then
            echo "wine-session: wineboot failed" >&2
            tail -n 40 "$session/wineboot.log" >&2
            exit 1
        fi
        # The registry files are written when that prefix's server ends.
        WINEPREFIX="$template" $WINESERVER -w </dev/null >/dev/null 2>&1
        if [ ! -f "$template/system.reg" ]; then
            echo "wine-session: wineboot left no registry in $template" >&2
            tail -n 40 "$session/wineboot.log" >&2
            exit 1
        fi
        touch "$template/.complete"
    fi
    rm -rf "$WINEPREFIX"
    if ! cp -a "$template" "$WINEPREFIX"; then
        echo "wine-session: cannot copy the template prefix" >&2
        exit 1
    fi
    $WINESERVER -p </dev/null >/dev/null 2>&1
    # Every program's windows live inside the one Wine desktop below. As
    # windows of their own on a display without a window manager, each one
    # hidden would wait two seconds for a manager that never answers.
    $WINE64 reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d lanthorn /f </dev/null >/dev/null 2>&1
    $WINE64 reg add 'HKCU\Software\Wine\Explorer\Desktops' /v lanthorn /d 1024x768 /f </dev/null >/dev/null 2>&1
    # The desktop process: without it every windowed start waits for one.
    setsid $WINE64 explorer /desktop=lanthorn,1024x768 </dev/null >/dev/null 2>&1 &
    $WINE64 cmd /c exit 0 </dev/null >/dev/null 2>&1
    echo "wine-session: prefix $WINEPREFIX, display $DISPLAY"
    ;;
stop)
    stop
    ;;
*)
    echo "usage: wine-session.sh start|stop SESSION_DIR" >&2
    exit 2
    ;;
esac
