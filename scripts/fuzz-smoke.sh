#!/bin/sh
# Short runs of every libFuzzer target of a native build (programs named
# fuzz_*), each from its seed corpus when it has one (tests/fuzz/<name>/).
# Usage: fuzz-smoke.sh BUILD_DIR [SECONDS]
set -e
build=$1
seconds=${2:-${FUZZ_SECONDS:-20}}
root=$(cd "$(dirname "$0")/.." && pwd)
found=0
for target in $(find "$build" -type f -name 'fuzz_*' -perm -u+x | sort); do
    name=$(basename "$target")
    found=1
    work=$(mktemp -d)
    if [ -d "$root/tests/fuzz/$name" ]; then cp -r "$root/tests/fuzz/$name/." "$work/"; fi
    echo "fuzz-smoke: $name for ${seconds}s"
    "$target" -max_total_time="$seconds" -print_final_stats=1 "$work" >"$work.log" 2>&1 || {
        tail -n 60 "$work.log"
        echo "fuzz-smoke: $name FAILED" >&2
        exit 1
    }
    grep -E 'stat::number_of_executed_units' "$work.log" || true
    rm -rf "$work" "$work.log"
done
[ $found = 1 ] || echo "fuzz-smoke: no fuzz targets in $build"
