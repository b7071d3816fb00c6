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
  ${CMAKE_CURRENT_SOURCE_DIR}/journal/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/common/*.cpp)
list(REMOVE_ITEM app_installer_sources ${CMAKE_CURRENT_SOURCE_DIR}/program/Main.cpp)
add_library(lanthorn_installer STATIC ${app_installer_sources})
# shlwapi: the directory page writes sizes in the user's format.
target_link_libraries(lanthorn_installer PUBLIC lanthorn_format lanthorn_ui lanthorn_system lanthorn_core lanthorn_options
  shlwapi)
# Only DLLs that the loader always takes from the system folder are
# imported (tests/app/CheckImports.sh); any other, the common controls
# included, is loaded at run time after the start-up's DLL search
# restriction (system/SystemLibrary.h).
target_link_libraries(lanthorn_installer PRIVATE lanthorn_program_options)
if(LANTHORN_NO_JOURNAL)
  target_compile_definitions(lanthorn_installer PRIVATE LANTHORN_NO_JOURNAL)
endif()

add_executable(lanthorn-stub WIN32
  ${CMAKE_CURRENT_SOURCE_DIR}/program/Main.cpp
  ${PROJECT_SOURCE_DIR}/resources/Lanthorn.rc)
target_include_directories(lanthorn-stub PRIVATE ${PROJECT_SOURCE_DIR}/resources)
# The resource script names these files; a changed picture makes the
# resources again.
set_source_files_properties(${PROJECT_SOURCE_DIR}/resources/Lanthorn.rc PROPERTIES OBJECT_DEPENDS
  "${PROJECT_SOURCE_DIR}/resources/Lanthorn.ico;${PROJECT_SOURCE_DIR}/resources/SidePicture.bmp;${PROJECT_SOURCE_DIR}/resources/Lanthorn.manifest")
target_link_libraries(lanthorn-stub PRIVATE lanthorn_installer lanthorn_program_options)

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # The 32-bit crash report walks the chain of saved frame pointers, so the
  # program keeps them. It uses no exceptions, so it needs no unwind tables
  # (the 64-bit build keeps its tables: its stack walk runs on them).
  target_compile_options(lanthorn_program_options INTERFACE -fno-omit-frame-pointer -fno-asynchronous-unwind-tables)
endif()
