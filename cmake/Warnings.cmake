# Compiler settings shared by every target of the project's own code.
add_library(lanthorn_options INTERFACE)
target_compile_options(lanthorn_options INTERFACE -Wall -Wextra -Werror)
target_include_directories(lanthorn_options INTERFACE ${PROJECT_SOURCE_DIR})

if(WIN32)
  # One fixed Windows API level for the headers; newer entry points are
  # looked up at run time. Small programs: no exceptions, no RTTI, sections
  # collected by the linker, runtime linked statically.
  target_compile_definitions(lanthorn_options INTERFACE
    WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601 __USE_MINGW_ANSI_STDIO=0)
  target_compile_options(lanthorn_options INTERFACE -ffunction-sections -fdata-sections)
  target_link_options(lanthorn_options INTERFACE -static -static-libgcc -static-libstdc++ -Wl,--gc-sections)
  # Options for the installer program itself (not for its tests).
  add_library(lanthorn_program_options INTERFACE)
  target_compile_options(lanthorn_program_options INTERFACE
    -Os -fno-exceptions -fno-rtti -fno-threadsafe-statics)
  target_link_options(lanthorn_program_options INTERFACE -s -Wl,--gc-sections -Wl,--dynamicbase -Wl,--nxcompat)
  # Link-time optimisation across the modules: about a sixth off the
  # program. The link runs as one partition: split into several, g++ 12 for
  # mingw stops with an internal error (binds_to_current_def_p) in the
  # second stage. The options reach every program that links these
  # libraries, the tests included; -Os again for the code compiled at the
  # link (the build type puts its own -O before it).
  target_compile_options(lanthorn_program_options INTERFACE -flto)
  target_link_options(lanthorn_program_options INTERFACE -Os -flto -flto-partition=one)
endif()
