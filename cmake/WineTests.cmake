# Windows test programs run under wine64 through ctest. One Wine session
# (private prefix in the build tree, a persistent wineserver, an Xvfb display
# and a Wine desktop) is shared by every test of a run: the "wine" fixture
# starts it before the first test and stops it after the last.
set(LANTHORN_WINE_SESSION "${CMAKE_BINARY_DIR}/wine")
set(LANTHORN_WINE_RUN "${PROJECT_SOURCE_DIR}/tests/wine/run-in-wine.sh")

add_test(NAME wine-session-start
  COMMAND ${PROJECT_SOURCE_DIR}/tests/wine/wine-session.sh start ${LANTHORN_WINE_SESSION})
set_tests_properties(wine-session-start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
add_test(NAME wine-session-stop
  COMMAND ${PROJECT_SOURCE_DIR}/tests/wine/wine-session.sh stop ${LANTHORN_WINE_SESSION})
set_tests_properties(wine-session-stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)

# lanthorn_add_wine_test(NAME <name> COMMAND <target-or-path> [args...] [TIMEOUT s])
function(lanthorn_add_wine_test)
  cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "COMMAND" ${ARGN})
  list(POP_FRONT ARG_COMMAND program)
  if(TARGET ${program})
    set(program $<TARGET_FILE:${program}>)
  endif()
  add_test(NAME ${ARG_NAME}
    COMMAND ${LANTHORN_WINE_RUN} ${LANTHORN_WINE_SESSION} ${program} ${ARG_COMMAND})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${ARG_NAME} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT ${ARG_TIMEOUT})
endfunction()
