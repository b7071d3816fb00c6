#!/bin/sh
# The libFuzzer targets of a native build (programs named fuzz_*), each
# from its kept corpus when it has one (tests/fuzz/<name>/).
#
#   fuzz.sh BUILD_DIR check
#       What `make test` runs, the same every time: every kept input once,
#       then a fixed number of inputs from a fixed seed. A failure here is
#       reproduced by running the same command again.
#   fuzz.sh BUILD_DIR explore [SECONDS]
#       Open-ended search (`make fuzz`): a random seed, SECONDS per target
#       (default 300, or FUZZ_SECONDS). Inputs that fail are kept in
#       BUILD_DIR/fuzz-findings/<name>/; add them to the kept corpus once
#       the fault is mended.
set -e
build=$1
mode=${2:-check}
seconds=${3:-${FUZZ_SECONDS:-300}}
root=$(cd "$(dirname "$0")/.." && pwd)

# Inputs of the fixed-seed run per target: about ten seconds each here.
fixed_runs() {
    case "$1" in
    fuzz_encoder) echo 1000 ;;
    fuzz_settings) echo 5000 ;;
    fuzz_dib_image) echo 200000 ;;
    fuzz_zstd_decoder) echo 250000 ;;
    fuzz_zstd_roundtrip) echo 20000 ;;
    *) echo 10000 ;;
    esac
}

found=0
for target in $(find "$build" -type f -name 'fuzz_*' -perm -u+x | sort); do
    name=$(basename "$target")
    found=1
    work=$(mktemp -d)
    if [ -d "$root/tests/fuzz/$name" ]; then cp -r "$root/tests/fuzz/$name/." "$work/"; fi
    case "$mode" in
    check)
        runs=$(fixed_runs "$name")
        echo "fuzz: $name: the kept inputs, then $runs inputs from seed 1"
        if "$target" -runs=0 "$work" >"$work.log" 2>&1 && "$target" -seed=1 -runs="$runs" -print_final_stats=1 "$work" \
            >>"$work.log" 2>&1; then
            grep -a -E 'stat::number_of_executed_units' "$work.log" || true
        else
            tail -n 60 "$work.log"
            echo "fuzz: $name FAILED (again: $target -seed=1 -runs=$runs over a copy of tests/fuzz/$name)" >&2
            exit 1
        fi
        ;;
    explore)
        findings="$build/fuzz-findings/$name"
        mkdir -p "$findings"
        echo "fuzz: $name for ${seconds}s"
        if ! "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/" "$work" \
            >"$work.log" 2>&1; then
            tail -n 60 "$work.log"
            echo "fuzz: $name FAILED; the input is in $findings" >&2
            exit 1
        fi
        grep -a -E 'stat::number_of_executed_units' "$work.log" || true
        ;;
    *)
        echo "usage: fuzz.sh BUILD_DIR check|explore [SECONDS]" >&2
        exit 2
        ;;
    esac
    rm -rf "$work" "$work.log"
done
[ $found = 1 ] || echo "fuzz: no fuzz targets in $build"
