# The installer program (Windows builds only). Its modules form a library so
# that the tests link exactly what the program runs; the program adds the
# entry point and the resources. The program is built small: -Os, no
# exceptions or RTTI, unused sections dropped, stripped.
enable_language(RC)

# Every module of the phases' folders but the entry point.
file(GLOB app_installer_sources CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/program/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/uninstall/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/install/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/frontend/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/common/*.cpp)
list(REMOVE_ITEM app_installer_sources ${CMAKE_CURRENT_SOURCE_DIR}/program/Main.cpp)
add_library(lanthorn_installer STATIC ${app_installer_sources})
# oleaut32: the firewall exceptions pass their names and paths as BSTRs;
# shlwapi: the directory page writes sizes in the user's format.
target_link_libraries(lanthorn_installer PUBLIC lanthorn_format lanthorn_ui lanthorn_system lanthorn_core lanthorn_options
  oleaut32 shlwapi)
# Only DLLs that the loader always takes from the system folder are
# imported (tests/app/CheckImports.sh); any other, the common controls
# included, is loaded at run time after the start-up's DLL search
# restriction (system/SystemLibrary.h).
target_link_libraries(lanthorn_installer PRIVATE lanthorn_program_options)

add_executable(lanthorn-stub WIN32
  ${CMAKE_CURRENT_SOURCE_DIR}/program/Main.cpp
  ${PROJECT_SOURCE_DIR}/resources/Lanthorn.rc)
target_include_directories(lanthorn-stub PRIVATE ${PROJECT_SOURCE_DIR}/resources)
target_link_libraries(lanthorn-stub PRIVATE lanthorn_installer lanthorn_program_options)

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # The 32-bit crash report walks the chain of saved frame pointers, so the
  # program keeps them. It uses no exceptions, so it needs no unwind tables
  # (the 64-bit build keeps its tables: its stack walk runs on them).
  target_compile_options(lanthorn_program_options INTERFACE -fno-omit-frame-pointer -fno-asynchronous-unwind-tables)
endif()
