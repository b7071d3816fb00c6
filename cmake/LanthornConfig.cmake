# find_package(Lanthorn): an installed Lanthorn (make install, cmake --install
# or the Debian package). It sets
#   LANTHORN_BUILD_EXECUTABLE  <prefix>/bin/lanthorn-build (unless already set)
#   Lanthorn_STUB_X64, Lanthorn_STUB_X86
#                              the installer programs it builds on
#                              (<prefix>/share/lanthorn/lanthorn-stub-x64.exe, -x86.exe)
# and provides lanthorn_add_installer (LanthornInstaller.cmake). Without
# LANTHORN_STUB, lanthorn-build takes the program of each project's
# install.architecture from beside itself.
get_filename_component(_lanthorn_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT LANTHORN_BUILD_EXECUTABLE)
  set(LANTHORN_BUILD_EXECUTABLE "${_lanthorn_prefix}/bin/lanthorn-build" CACHE FILEPATH
    "The build machine's lanthorn-build" FORCE)
endif()
set(Lanthorn_STUB_X64 "${_lanthorn_prefix}/share/lanthorn/lanthorn-stub-x64.exe")
set(Lanthorn_STUB_X86 "${_lanthorn_prefix}/share/lanthorn/lanthorn-stub-x86.exe")
unset(_lanthorn_prefix)
include("${CMAKE_CURRENT_LIST_DIR}/LanthornInstaller.cmake")
