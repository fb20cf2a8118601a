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

# The pen-record fuzz target, and its kept inputs replayed. The record's reader itself, not the pen_record
# library: the sanitized replay of `make test` then builds a few files, not the platform stand-in the
# library links.
set(PEN_HELPER ${PROJECT_SOURCE_DIR}/Vendrel_graphic_pen_helper)
daubrix_fuzz_target(pen_record_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/pen_record_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/PenRecordState.cpp
          ${PEN_HELPER}/TabletRecordSync.cpp ${PEN_HELPER}/TabletServerData.cpp
  INCLUDES ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/include ${PEN_HELPER}
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz/pen_record_seeds.cpp ${PEN_HELPER}/TabletServerData.cpp
  REGRESSIONS ${CMAKE_CURRENT_LIST_DIR}/tests/data/pen-fuzz-regressions)
daubrix_test(ui_PenRecordFuzzRegressions_test
  SOURCES tests/fuzz/PenRecordFuzzRegressions_test.cpp
  LIBS pen_record_fuzz_code
  LABELS ui pen
  DEFINES UI_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
