#!/bin/bash
# make screenshots: builds examples/complete, goes through its installation
# under Wine at 96 and 144 DPI and saves a PNG of every page, of the
# question Cancel asks, of the progress dialog and of the summary (each
# with the background window behind it) into BUILD/screenshots/. Then the
# same for a Japanese and a Russian product (ja-*.png, ru-*.png), each page
# with a Polish line.
#   screenshots.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
out="$build/screenshots"
session="$out/wine"
for needed in "$build/bin/lanthorn-build" "$build/win64/lanthorn-stub.exe" "$build/win64/uidriver.exe"; do
    if [ ! -f "$needed" ]; then
        echo "screenshots: $needed is missing (make native win64 builds it)" >&2
        exit 1
    fi
done
mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.bmp
bash "$root/scripts/stage-complete.sh" "$build/win64/complete/bin/NotesPreview.dll" "$out/complete-stage"
"$build/bin/lanthorn-build" "$out/complete-stage/project.toml" -o "$out/complete.exe" \
    --stub "$build/win64/lanthorn-stub.exe" --quiet
cp "$build/win64/uidriver.exe" "$out/uidriver.exe"

# The output folder as the Windows programs see it.
winout="Z:$(printf '%s' "$out" | tr / '\\')"
# ...and inside a quoted script argument, where a backslash is doubled.
winquoted=$(printf '%s' "$winout" | sed 's/\\/\\\\/g')
wine() { bash "$root/tests/wine/run-in-wine.sh" "$session" "$@"; }
trap 'bash "$root/tests/wine/wine-session.sh" stop "$session" >/dev/null 2>&1 || true' EXIT

# The pictures, in the order a user meets them: file name and the caption
# of the window to wait for.
shots="01-language:Choose Your Language
02-welcome:Welcome
03-license:License Agreement
04-readme:Read Me
05-readme:Read Me
06-folder:Installation Folder"

for dpi in 96 144; do
    # A new prefix for each size: the first installation would otherwise
    # turn the second into a reinstallation without the folder pages.
    bash "$root/tests/wine/wine-session.sh" stop "$session" >/dev/null 2>&1 || true
    bash "$root/tests/wine/wine-session.sh" start "$session" >/dev/null
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    script="$out/walk-$dpi.uid"
    {
        echo 'run "%DIR%\complete.exe" /d:"C:\Example Software\Lantern Notes"'
        echo 'timeout 120'
        echo "$shots" | while IFS=: read -r name caption; do
            echo "wait \"$caption\""
            echo 'sleep 400'
            echo "screenshot \"$winquoted\\\\$name-$dpi.bmp\""
            echo 'click 1001'
        done
        # The Start-menu page with its box, and the question Cancel asks
        # there, answered No.
        echo 'wait "Start Menu Folder"'
        echo 'sleep 400'
        echo "screenshot \"$winquoted\\\\07-start-menu-$dpi.bmp\""
        echo 'click 1003'
        echo 'wait "Lantern Notes Setup"'
        echo 'sleep 400'
        echo "screenshot \"$winquoted\\\\07-cancel-question-$dpi.bmp\""
        echo 'click No'
        echo 'wait "Start Menu Folder"'
        echo 'click 1001'
        echo 'wait "Installing"'
        echo "screenshot \"$winquoted\\\\08-progress-$dpi.bmp\""
        echo 'wait "Installation Complete"'
        echo 'sleep 400'
        echo "screenshot \"$winquoted\\\\09-summary-$dpi.bmp\""
        # Nothing is started after the summary.
        echo 'check 1025 off'
        echo 'click 1001'
    } >"$script"
    # The driver's own failures are 123 to 125; any other code is the
    # installer's.
    status=0
    wine "$out/uidriver.exe" --script "$winout\\walk-$dpi.uid" >"$out/walk-$dpi.log" 2>&1 || status=$?
    if [ "$status" -ge 123 ] && [ "$status" -le 125 ]; then
        echo "screenshots: the walk at $dpi DPI failed; see $out/walk-$dpi.log" >&2
        exit 1
    fi
    for bmp in "$out"/*-"$dpi".bmp; do
        convert "$bmp" "${bmp%.bmp}.png"
        rm -f "$bmp"
    done
done
# The Japanese and the Russian product. Wine has no font of its own with
# the CJK letters, and a linked font (FontLink) reaches the static texts
# but not the edit controls, which shape their text with Uniscribe: the
# prefix substitutes the pages' fonts instead (and sets the captions'),
# for the Japanese pages with
# IPA P Gothic (fonts-ipafont-gothic), which has the Polish letters too
# (Noto Sans CJK lacks "ż" and "ł"), for the Russian ones with Liberation
# Sans, which has the measures of the Arial the pages ask for.
sh "$root/scripts/unicode-screenshot-projects.sh" "$out/unicode"
substitutes='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
for language in ja ru; do
    "$build/bin/lanthorn-build" "$out/unicode/$language/project.toml" -o "$out/$language.exe" \
        --stub "$build/win64/lanthorn-stub.exe" --quiet
    for dpi in 96 144; do
        bash "$root/tests/wine/wine-session.sh" stop "$session" >/dev/null 2>&1 || true
        bash "$root/tests/wine/wine-session.sh" start "$session" >/dev/null
        wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
        face='Liberation Sans'
        [ "$language" = ja ] && face='IPAPGothic'
        for font in Arial Tahoma "MS Shell Dlg" "MS Shell Dlg 2"; do
            wine reg add "$substitutes" /v "$font" /t REG_SZ /d "$face" /f >/dev/null 2>&1
        done
        # The captions' font, a LOGFONT of the face (bold), which the
        # substitutes do not reach.
        caption=$(printf '%s' "$face" | iconv -f ASCII -t UTF-16LE | od -An -v -tx1 | tr -d ' \n')
        caption=f5ffffff000000000000000000000000bc0200000000000000000022$caption
        caption=$(printf '%-184s' "$caption" | tr ' ' 0)
        wine reg add 'HKCU\Control Panel\Desktop\WindowMetrics' /v CaptionFont /t REG_BINARY /d "$caption" /f \
            >/dev/null 2>&1
        script="$out/walk-$language-$dpi.uid"
        {
            echo "run \"%DIR%\\$language.exe\""
            echo 'timeout 120'
            for page in "02-welcome:Welcome" "03-license:License Agreement" "04-readme:Read Me" \
                "06-folder:Installation Folder" "07-start-menu:Start Menu Folder"; do
                echo "wait \"${page#*:}\""
                echo 'sleep 400'
                echo "screenshot \"$winquoted\\\\$language-${page%%:*}-$dpi.bmp\""
                echo 'click 1001'
            done
            echo 'wait "Installing"'
            echo "screenshot \"$winquoted\\\\$language-08-progress-$dpi.bmp\""
            echo 'wait "Installation Complete"'
            echo 'sleep 400'
            echo "screenshot \"$winquoted\\\\$language-09-summary-$dpi.bmp\""
            echo 'check 1025 off'
            echo 'click 1001'
        } >"$script"
        status=0
        wine "$out/uidriver.exe" --script "$winout\\walk-$language-$dpi.uid" >"$out/walk-$language-$dpi.log" 2>&1 ||
            status=$?
        if [ "$status" -ge 123 ] && [ "$status" -le 125 ]; then
            echo "screenshots: the $language walk at $dpi DPI failed; see $out/walk-$language-$dpi.log" >&2
            exit 1
        fi
        for bmp in "$out"/"$language"-*-"$dpi".bmp; do
            convert "$bmp" "${bmp%.bmp}.png"
            rm -f "$bmp"
        done
    done
done
echo "screenshots: $(ls "$out"/*.png | wc -l) pictures in $out"
