# brenvar_add_wine_test(): Windows test programs of the Windows build, run under Wine when cross-compiling
# (CMAKE_CROSSCOMPILING_EMULATOR, scripts/wine-run) and directly on Windows. Used by every tests/ folder
# that adds Windows tests.

set(BRENVAR_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)

# One test that creates the build tree's Wine prefix before any Wine test starts, so that tests running in
# parallel do not race to initialise it. Added once, by the first Wine test.
function(_brenvar_wine_prefix_fixture)
  get_property(done GLOBAL PROPERTY BRENVAR_WINE_FIXTURE_ADDED)
  if(done)
    return()
  endif()
  set_property(GLOBAL PROPERTY BRENVAR_WINE_FIXTURE_ADDED TRUE)
  add_test(NAME wine_prefix_init COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init)
  set_tests_properties(wine_prefix_init PROPERTIES FIXTURES_SETUP brenvar_wineprefix LABELS wine TIMEOUT 300
                                                   ENVIRONMENT WINEPREFIX=${BRENVAR_WINEPREFIX})
endfunction()

# brenvar_add_wine_test(NAME name COMMAND target-or-program args... [LABELS labels...])
# A COMMAND that names an executable target runs under the emulator; labelled "wine" (or "windows" when
# the tests run natively on Windows).
function(brenvar_add_wine_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME" "COMMAND;LABELS")
  if(NOT arg_NAME OR NOT arg_COMMAND)
    message(FATAL_ERROR "brenvar_add_wine_test needs NAME and COMMAND")
  endif()
  add_test(NAME ${arg_NAME} COMMAND ${arg_COMMAND})
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    _brenvar_wine_prefix_fixture()
    set_tests_properties(${arg_NAME} PROPERTIES FIXTURES_REQUIRED brenvar_wineprefix
                                                ENVIRONMENT WINEPREFIX=${BRENVAR_WINEPREFIX}
                                                LABELS "wine;${arg_LABELS}")
  else()
    set_tests_properties(${arg_NAME} PROPERTIES LABELS "windows;${arg_LABELS}")
  endif()
endfunction()
