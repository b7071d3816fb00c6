# The installer's portable format code: payload container, settings, string
# table, password check and the text of the uninstall data file
# (lanthorn_payload, linked into the installer and used natively by the
# builder and the tests), and the writing side of the same format
# (lanthorn_payload_writer, for the builder and the tests only).
set(app_portable_sources
  PayloadFormat.cpp
  PayloadCursor.cpp
  PayloadContainer.cpp
  InstallerSettings.cpp
  PasswordHash.cpp
  ArchiveReader.cpp
  ReplacementRules.cpp
  UninstallDataText.cpp)
list(TRANSFORM app_portable_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/ OUTPUT_VARIABLE app_portable_paths)
add_library(lanthorn_payload STATIC ${app_portable_paths})
target_link_libraries(lanthorn_payload PUBLIC lanthorn_core lanthorn_options)
if(WIN32)
  target_link_libraries(lanthorn_payload PRIVATE lanthorn_program_options)
endif()

add_library(lanthorn_payload_writer STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PayloadWriter.cpp)
target_link_libraries(lanthorn_payload_writer PUBLIC lanthorn_payload)
