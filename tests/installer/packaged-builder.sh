#!/bin/bash
# The Debian package, as a publisher gets it: made by cpack from the native
# tree (make package), its dependencies declared, unpacked into a scratch
# root with dpkg -x. The lanthorn-build in it builds examples/minimal with no
# --stub (the installer programs it finds beside itself, x64 and x86), a
# CMake project builds it through find_package(Lanthorn), and the installer
# installs and uninstalls under wine64 without leaving anything behind (the
# packaged residue-check, which runs the packaged scripts).
#   packaged-builder.sh NATIVE_BUILD_DIR SESSION_DIR TEMPLATE_PREFIX
set -u
native=$1
session=$2
template=$3
source=$(cd "$(dirname "$0")/../.." && pwd)
for program in cpack dpkg-deb dpkg-shlibdeps; do
    if ! command -v $program >/dev/null 2>&1; then
        echo "packaged-builder: $program is missing (Debian: apt-get install cmake dpkg-dev)"
        exit 1
    fi
done
rm -rf "$session"
mkdir -p "$session"
session=$(cd "$session" && pwd)
fail() {
    echo "packaged-builder: $*"
    exit 1
}

(cd "$native" && cpack -G DEB -B "$session/package") >"$session/cpack.log" 2>&1 ||
    { cat "$session/cpack.log"; fail "cpack failed"; }
deb=$(ls "$session"/package/lanthorn_*_amd64.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "cpack made no lanthorn_*_amd64.deb"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libzstd1; do
    case "$depends" in *"$library"*) ;; *) fail "Depends does not name $library: $depends" ;; esac
done
case "$(dpkg-deb -f "$deb" Recommends)" in *osslsigncode*) ;; *) fail "Recommends does not name osslsigncode" ;; esac

root=$session/root
dpkg -x "$deb" "$root" || fail "dpkg -x failed"
tool=$root/usr/bin/lanthorn-build
for file in bin/lanthorn-build share/lanthorn/lanthorn-stub-x64.exe share/lanthorn/lanthorn-stub-x86.exe \
        share/lanthorn/cmake/LanthornConfig.cmake share/lanthorn/cmake/LanthornInstaller.cmake \
        share/lanthorn/scripts/residue-check.sh share/doc/lanthorn/README.md share/doc/lanthorn/docs/project-file.md; do
    [ -f "$root/usr/$file" ] || fail "the package holds no usr/$file"
done
echo "packaged-builder: $(basename "$deb"): Depends: $depends"

# The builder alone, with no --stub: the x64 program for the project as it
# is, the x86 one for a copy that asks for it.
"$tool" "$source/examples/minimal/project.toml" -o "$session/minimal.exe" --quiet || fail "the build failed"
"$tool" verify "$session/minimal.exe" >"$session/verify.log" || { cat "$session/verify.log"; fail "verify failed"; }
grep -q "PE headers: an x64 program" "$session/verify.log" || fail "minimal.exe is not an x64 installer"
cp -r "$source/examples/minimal" "$session/minimal-x86"
printf '\n[install]\narchitecture = "x86"\n' >>"$session/minimal-x86/project.toml"
"$tool" "$session/minimal-x86/project.toml" -o "$session/minimal-x86.exe" --quiet || fail "the x86 build failed"
"$tool" --dump "$session/minimal-x86.exe" | grep -qx 'architecture = "x86"' || fail "minimal-x86.exe is not an x86 installer"

# A product's CMake project: find_package(Lanthorn) and lanthorn_add_installer.
mkdir -p "$session/product"
cat >"$session/product/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(Product NONE)
find_package(Lanthorn 1 REQUIRED)
lanthorn_add_installer(NAME ProductSetup PROJECT $source/examples/minimal/project.toml
                       OUTPUT \${CMAKE_BINARY_DIR}/minimal.exe)
EOF
{ cmake -S "$session/product" -B "$session/product/build" -DCMAKE_PREFIX_PATH="$root/usr" &&
    cmake --build "$session/product/build" --target ProductSetup; } >"$session/cmake.log" 2>&1 ||
    { cat "$session/cmake.log"; fail "the CMake project did not build its installer"; }
grep -q "^LANTHORN_BUILD_EXECUTABLE:FILEPATH=$tool\$" "$session/product/build/CMakeCache.txt" ||
    fail "find_package(Lanthorn) did not name the packaged lanthorn-build"
cmp -s "$session/minimal.exe" "$session/product/build/minimal.exe" ||
    fail "the CMake target's installer differs from the one the builder made"

# Installed and uninstalled under wine64, nothing left behind.
"$tool" residue-check "$session/minimal.exe" --session "$session/residue" --template "$template" \
    >"$session/residue.log" 2>&1 || { cat "$session/residue.log"; fail "residue-check failed"; }
tail -n 1 "$session/residue.log"
echo "packaged-builder: the packaged builder built examples/minimal (x64 and x86, and through CMake); it installs"
