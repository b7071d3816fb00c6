# lanthorn_add_installer: a target that builds a setup.exe with lanthorn-build.
#
#   include(LanthornInstaller)   # or include(<path>/cmake/LanthornInstaller.cmake)
#   lanthorn_add_installer(NAME <target> PROJECT <file.toml>
#                          [OUTPUT <setup.exe>]
#                          [DEPENDS <targets>...]
#                          [STAGE <dir> [INTO <folder>] FILES <targets or files>...])
#
# NAME     the target to build (not part of "all": build it by name).
# PROJECT  the project file; relative paths start in the current source
#          folder.
# OUTPUT   the installer; default <current binary folder>/<NAME>.exe.
# DEPENDS  targets that must be built first.
# STAGE    the project's folder is copied to <dir>, and the FILES (a
#          target stands for the file it builds) into <dir>/<folder>
#          (INTO, default the folder itself); the installer is built from
#          the copy. Without STAGE it is built from the project's folder.
#
# lanthorn-build runs on the build machine, the installer program it writes
# into each installer is a Windows program: both come from cache variables.
#   LANTHORN_BUILD_EXECUTABLE  the host's lanthorn-build (find_package(Lanthorn)
#                              sets the installed one; else it is looked up
#                              on the PATH)
#   LANTHORN_STUB              lanthorn-stub.exe (default: the lanthorn-stub
#                              target of this build, when there is one; else
#                              none, and lanthorn-build takes the program of
#                              the project's install.architecture from beside
#                              itself)
include_guard(GLOBAL)

set(LANTHORN_BUILD_EXECUTABLE "" CACHE FILEPATH "The build machine's lanthorn-build")
set(LANTHORN_STUB "" CACHE FILEPATH "The installer program (lanthorn-stub.exe) to build installers on")

function(lanthorn_add_installer)
  cmake_parse_arguments(ARG "" "NAME;PROJECT;OUTPUT;STAGE;INTO" "DEPENDS;FILES" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "lanthorn_add_installer: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_NAME OR NOT ARG_PROJECT)
    message(FATAL_ERROR "lanthorn_add_installer: NAME and PROJECT are required")
  endif()
  if(ARG_FILES AND NOT ARG_STAGE)
    message(FATAL_ERROR "lanthorn_add_installer(${ARG_NAME}): FILES go with STAGE <dir>")
  endif()
  if(NOT LANTHORN_BUILD_EXECUTABLE)
    find_program(LANTHORN_BUILD_FOUND lanthorn-build)
    if(NOT LANTHORN_BUILD_FOUND)
      message(FATAL_ERROR "lanthorn_add_installer(${ARG_NAME}): set LANTHORN_BUILD_EXECUTABLE to the build "
                          "machine's lanthorn-build")
    endif()
    set(tool ${LANTHORN_BUILD_FOUND})
  else()
    set(tool ${LANTHORN_BUILD_EXECUTABLE})
  endif()
  if(LANTHORN_STUB)
    set(stub_option --stub ${LANTHORN_STUB})
    set(stub_dependency ${LANTHORN_STUB})
  elseif(TARGET lanthorn-stub)
    set(stub_option --stub $<TARGET_FILE:lanthorn-stub>)
    set(stub_dependency lanthorn-stub)
  else()
    # The builder's own programs: a new builder (and the programs installed
    # with it) builds the installer again.
    set(stub_option)
    set(stub_dependency ${tool})
  endif()

  get_filename_component(project ${ARG_PROJECT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(project_dir ${project} DIRECTORY)
  get_filename_component(project_name ${project} NAME)
  if(ARG_OUTPUT)
    get_filename_component(output ${ARG_OUTPUT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  else()
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}.exe)
  endif()

  set(commands)
  set(file_dependencies ${project})
  set(built_project ${project})
  if(ARG_STAGE)
    get_filename_component(stage ${ARG_STAGE} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
    set(into ${stage})
    if(ARG_INTO)
      set(into ${stage}/${ARG_INTO})
    endif()
    list(APPEND commands
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${project_dir} ${stage}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${into})
    foreach(item ${ARG_FILES})
      if(TARGET ${item})
        list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${item}> ${into}/)
        list(APPEND file_dependencies ${item})
      else()
        get_filename_component(file ${item} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy ${file} ${into}/)
        list(APPEND file_dependencies ${file})
      endif()
    endforeach()
    set(built_project ${stage}/${project_name})
  endif()
  # Everything in the project's folder may be a source of the installer.
  file(GLOB_RECURSE project_files CONFIGURE_DEPENDS ${project_dir}/*)
  list(APPEND file_dependencies ${project_files})

  add_custom_command(OUTPUT ${output}
    ${commands}
    COMMAND ${tool} ${built_project} -o ${output} ${stub_option} --quiet
    DEPENDS ${file_dependencies} ${stub_dependency} ${ARG_DEPENDS}
    COMMENT "Building the installer ${output}"
    VERBATIM)
  add_custom_target(${ARG_NAME} DEPENDS ${output})
endfunction()
