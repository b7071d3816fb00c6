#!/bin/sh
# Installs, on a Debian machine, whatever the build and the tests need that is
# not there yet. Safe to run again: when every package is present it does
# nothing and never touches the network.
set -eu

packages="cmake make g++ clang libclang-rt-dev
g++-mingw-w64-x86-64 g++-mingw-w64-i686
wine wine64 xvfb x11-utils imagemagick fonts-ipafont-gothic fonts-liberation
googletest libgtest-dev libbenchmark-dev
zlib1g-dev liblzma-dev libzstd-dev libtomlplusplus-dev
openssl osslsigncode
python3-yaml python3-jsonschema dpkg-dev"

missing=""
for p in $packages; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    case "$status" in
        *"install ok installed"*) ;;
        *) missing="$missing $p" ;;
    esac
done

if [ -n "$missing" ]; then
    echo "install-deps: installing$missing"
    if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
fi

# The 32-bit Wine loader must never be present: with it, "wine" tries to run
# 64-bit test programs through the 32-bit path and fails on this kernel.
if dpkg-query -W -f='${Status}' wine32 2>/dev/null | grep -q "install ok installed"; then
    echo "install-deps: wine32 is installed; remove it (apt-get remove wine32)" >&2
    exit 1
fi
