#!/bin/sh
# The benchmarks: codec-bench on real Windows binaries (Wine's PE DLLs, the
# first ~40 MB in name order), on plain text (licences and copyright files)
# and on both together, at 8 MiB blocks; then bench/installer-bench (the
# installer against NSIS and xcopy under wine64, see docs/benchmarks.md) and
# its large-payload run.
# Usage: bench.sh BUILD_DIR [codec-bench options, e.g. --level 1]
#   (BUILD_DIR is the folder that holds bin/codec-bench, bin/lanthorn-build
#   and win64/lanthorn-stub.exe)
set -eu
build=${1:-build}
[ $# -gt 0 ] && shift
bench="$build/bin/codec-bench"
[ -x "$bench" ] || { echo "bench: $bench not built (make native)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
mkdir "$work/pe" "$work/text"

# A fixed selection: files in name order until 40 MiB.
pe_dir=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
limit=$((40 * 1024 * 1024))
total=0
i=0
for f in $(ls "$pe_dir" | LC_ALL=C sort); do
    [ -f "$pe_dir/$f" ] || continue
    case "$f" in *.dll|*.exe|*.drv|*.sys|*.ocx|*.cpl) ;; *) continue ;; esac
    [ $total -ge $limit ] && break
    size=$(stat -L -c %s "$pe_dir/$f")
    i=$((i + 1))
    ln -s "$pe_dir/$f" "$work/pe/$(printf %05d $i)-$f"
    total=$((total + size))
done
[ $i -gt 0 ] || { echo "bench: no PE files under $pe_dir" >&2; exit 1; }

i=0
for f in $(ls /usr/share/common-licenses/* /usr/share/doc/*/copyright 2>/dev/null | LC_ALL=C sort); do
    [ -f "$f" ] || continue
    i=$((i + 1))
    ln -s "$f" "$work/text/$(printf %05d $i)-$(basename "$f")"
done

for corpus in pe text; do
    echo "== $corpus"
    "$bench" --json "$@" "$work/$corpus"
done
echo "== pe + text"
"$bench" --json "$@" "$work/pe" "$work/text"

# The installer benchmark compares with NSIS; make test does not need it.
if ! command -v makensis >/dev/null 2>&1; then
    echo "bench: installing nsis"
    if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
    if ! DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq nsis; then
        $SUDO apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq nsis
    fi
fi
here=$(dirname "$0")
echo "== installer"
bash "$here/../bench/installer-bench" "$build"
echo "== installer, large payload"
bash "$here/../bench/installer-bench" --large "$build"
