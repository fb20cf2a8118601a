# The tablet client reads the macOS tablet server; on Windows the same operations are WinTab's,
# so this file is included only outside the Windows tree.

daubrix_library(tavrin_tablet_client
  SOURCES TabletClient.cpp PenRecordState.cpp
  PUBLIC_INCLUDE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/include
  LIBS pen_record daubrix_macos)

daubrix_test(ui_tablet_client_test
  SOURCES tests/tablet_client_test.cpp
  LIBS tavrin_tablet_client pen_helper_testkit
  LABELS ui pen
  DEFINES IDLE_APP="$<TARGET_FILE:macos_idle_app>")
add_dependencies(ui_tablet_client_test macos_idle_app)

# The pen-record fuzz target (fuzz/, built by tools/run-fuzz) replayed over the inputs it kept.
daubrix_test(ui_PenRecordFuzzRegressions_test
  # The record's reader itself, not the pen_record library: the sanitized replay of `make test` then
  # builds a few files, not the platform stand-in the library links.
  SOURCES tests/fuzz/PenRecordFuzzRegressions_test.cpp fuzz/pen_record_fuzz.cpp PenRecordState.cpp
          ${PROJECT_SOURCE_DIR}/Vendrel_graphic_pen_helper/TabletRecordSync.cpp
          ${PROJECT_SOURCE_DIR}/Vendrel_graphic_pen_helper/TabletServerData.cpp
  LABELS ui pen
  DEFINES UI_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
target_include_directories(ui_PenRecordFuzzRegressions_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
  ${CMAKE_CURRENT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/Vendrel_graphic_pen_helper)
