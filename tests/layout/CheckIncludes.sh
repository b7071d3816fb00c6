#!/bin/sh
# Fails when a source file includes a project header from a folder above its
# own. The folders from the top down:
#   app/program -> app/uninstall -> app/install -> app/frontend -> app/journal
#   -> app/common
#   -> format, ui -> system -> core
# and the builder on format and core alone (never app/). resources/ holds
# the ids that the program and its resources share.
#   CheckIncludes.sh SOURCE_DIR
root=$1
cd "$root" || exit 1

# The folders each folder may include from (its own always).
allowed() {
    case $1 in
        core) echo "core" ;;
        format) echo "format core" ;;
        system) echo "system core" ;;
        ui) echo "ui system core" ;;
        app/common) echo "app/common ui format system core resources" ;;
        app/journal) echo "app/journal app/common ui format system core resources" ;;
        app/frontend) echo "app/frontend app/journal app/common ui format system core resources" ;;
        app/install) echo "app/install app/frontend app/journal app/common ui format system core resources" ;;
        app/uninstall) echo "app/uninstall app/install app/frontend app/journal app/common ui format system core resources" ;;
        app/program) echo "app/program app/uninstall app/install app/frontend app/journal app/common ui format system core resources" ;;
        builder) echo "builder format core" ;;
        *) echo "" ;;
    esac
}

status=0
checked=0
for folder in core format system ui app/common app/journal app/frontend app/install app/uninstall app/program builder; do
    [ -d "$folder" ] || continue
    permitted=$(allowed "$folder")
    for file in $(find "$folder" -name '*.h' -o -name '*.cpp' -o -name '*.c'); do
        checked=$((checked + 1))
        for included in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file"); do
            case $included in
                */*) ;;
                *) continue ;;  # a header beside the file
            esac
            ok=0
            for place in $permitted; do
                case $included in
                    "$place"/*) ok=1; break ;;
                esac
            done
            if [ $ok -eq 0 ]; then
                echo "$file includes $included, which lies outside $permitted" >&2
                status=1
            fi
        done
    done
done
# app/ holds nothing but the phases' folders.
for file in app/*.cpp app/*.h; do
    [ -e "$file" ] || continue
    echo "$file lies in app/ itself, outside the phases' folders" >&2
    status=1
done
echo "checked $checked files"
exit $status
