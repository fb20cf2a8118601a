# The Windows pen client (WinTab loaded at run time) and the stand-in "Wintab32.dll" its tests script.
# Wine has a built-in wintab32; the tests ask for the one beside them (WINEDLLOVERRIDES=wintab32=n).

set(WINTAB_DIR ${CMAKE_SOURCE_DIR}/platform/windows)
daubrix_library(tavrin_wintab_client
  SOURCES ${WINTAB_DIR}/src/pen/WintabClient.cpp
  PUBLIC_INCLUDE ${WINTAB_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR}/include
  LIBS foundation user32)

add_library(wintab32_test_driver SHARED ${WINTAB_DIR}/tests/pen/fake/FakeWintab.cpp)
target_include_directories(wintab32_test_driver PRIVATE ${WINTAB_DIR}/include)
target_link_options(wintab32_test_driver PRIVATE -static -static-libgcc -static-libstdc++)
set_target_properties(wintab32_test_driver PROPERTIES
  PREFIX "" OUTPUT_NAME Wintab32 RUNTIME_OUTPUT_DIRECTORY "${DAUBRIX_TEST_DIR}")

function(wintab_test name)
  daubrix_test(${name} ${ARGN})
  target_include_directories(${name} PRIVATE ${WINTAB_DIR}/tests/pen)
  add_dependencies(${name} wintab32_test_driver)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "WINEDLLOVERRIDES=wintab32=n\\;mscoree,mshtml=")
endfunction()

wintab_test(ui_WintabClient_test
  SOURCES ${WINTAB_DIR}/tests/pen/WintabClient_test.cpp
  LIBS tavrin_wintab_client LABELS ui pen)

# The same client as the effect's pen layer: global setup, per-event check and pen state.
wintab_test(ui_WintabPenLayer_test
  SOURCES ${WINTAB_DIR}/tests/pen/WintabPenLayer_test.cpp
  LIBS daubrix_ui LABELS ui pen)
