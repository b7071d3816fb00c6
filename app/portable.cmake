# The installer's portable format code: payload container, settings, string
# table and password check (lanthorn_payload, linked into the installer and
# used natively by the builder and the tests), and the writing side of the
# same format (lanthorn_payload_writer, for the builder and the tests only).
add_library(lanthorn_payload STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PayloadFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PayloadCursor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PayloadContainer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InstallerSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PasswordHash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ArchiveReader.cpp)
target_link_libraries(lanthorn_payload PUBLIC lanthorn_core lanthorn_options)
if(WIN32)
  target_link_libraries(lanthorn_payload PRIVATE lanthorn_program_options)
endif()

add_library(lanthorn_payload_writer STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PayloadWriter.cpp)
target_link_libraries(lanthorn_payload_writer PUBLIC lanthorn_payload)
