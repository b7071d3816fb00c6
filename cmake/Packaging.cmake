# Installing Lanthorn and its Debian package (the native build). The layout,
# below the prefix:
#   bin/lanthorn-build
#   share/lanthorn/lanthorn-stub-x64.exe, lanthorn-stub-x86.exe
#       the installer programs, which lanthorn-build finds there by itself
#   share/lanthorn/cmake/LanthornConfig.cmake (find_package(Lanthorn)),
#       LanthornConfigVersion.cmake, LanthornInstaller.cmake
#   share/lanthorn/scripts/  residue-check.sh and the Wine session scripts
#       it runs (lanthorn-build residue-check)
#   share/doc/lanthorn/      README.md and docs/
#
# The installer programs are Windows programs, built by the mingw trees, not
# by this one: LANTHORN_INSTALL_STUB_X64 and LANTHORN_INSTALL_STUB_X86 name
# them. They default to where the Makefile's trees put them beside this one
# (build/native beside build/win64/lanthorn-stub.exe and
# build/win32/lanthorn-stub.exe); the Makefile names them as well. cmake
# --install and cpack refuse to go on when either is not built.
#
# make package: cpack -G DEB in this tree (CPACK_DEBIAN_PACKAGE_SHLIBDEPS
# declares the shared libraries lanthorn-build needs).
include(CMakePackageConfigHelpers)

get_filename_component(builds "${CMAKE_BINARY_DIR}/.." ABSOLUTE)
set(LANTHORN_INSTALL_STUB_X64 "${builds}/win64/lanthorn-stub.exe" CACHE FILEPATH
  "The x86-64 lanthorn-stub.exe that is installed (make win64)")
set(LANTHORN_INSTALL_STUB_X86 "${builds}/win32/lanthorn-stub.exe" CACHE FILEPATH
  "The i686 lanthorn-stub.exe that is installed (make win32)")

install(TARGETS lanthorn-build RUNTIME DESTINATION bin)

foreach(architecture X64 X86)
  string(TOLOWER ${architecture} name)
  set(stub "${LANTHORN_INSTALL_STUB_${architecture}}")
  set(missing "message(FATAL_ERROR \"The ${name} installer program '${stub}' is missing: set \"
    \"LANTHORN_INSTALL_STUB_${architecture} to the lanthorn-stub.exe of its mingw build (make install and \"
    \"make package build and name both)\")")
  if(stub)
    install(CODE "if(NOT EXISTS \"${stub}\")\n  ${missing}\nendif()")
    install(FILES "${stub}" DESTINATION share/lanthorn RENAME lanthorn-stub-${name}.exe)
  else()
    install(CODE "${missing}")
  endif()
endforeach()

write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/LanthornConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES
    ${PROJECT_SOURCE_DIR}/cmake/LanthornConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/LanthornConfigVersion.cmake
    ${PROJECT_SOURCE_DIR}/cmake/LanthornInstaller.cmake
  DESTINATION share/lanthorn/cmake)

install(PROGRAMS
    ${PROJECT_SOURCE_DIR}/scripts/residue-check.sh
    ${PROJECT_SOURCE_DIR}/tests/wine/wine-session.sh
    ${PROJECT_SOURCE_DIR}/tests/wine/run-in-wine.sh
  DESTINATION share/lanthorn/scripts)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/lanthorn)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION share/doc/lanthorn/docs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lanthorn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Builds self-contained Windows installers from a TOML project")
set(CPACK_PACKAGE_DESCRIPTION "lanthorn-build turns a TOML project and a folder of files into one setup.exe \
that installs them through a wizard (or silently), registers an uninstaller and can be signed with \
Authenticode. It runs on Linux and carries the 64-bit and the 32-bit installer program. A CMake package \
(find_package(Lanthorn)) adds targets that build installers.")
set(CPACK_PACKAGE_CONTACT "Lanthorn developers <lanthorn@example.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Signing ([sign]) runs osslsigncode; residue-check runs wine64 on an Xvfb
# display.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "osslsigncode")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine64, xvfb")
include(CPack)
