# The tablet client reads the macOS tablet server; on Windows the same operations are WinTab's,
# so this file is included only outside the Windows tree.

daubrix_library(tavrin_tablet_client
  SOURCES TabletClient.cpp
  PUBLIC_INCLUDE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/include
  LIBS pen_record daubrix_macos)

daubrix_test(ui_tablet_client_test
  SOURCES tests/tablet_client_test.cpp
  LIBS tavrin_tablet_client pen_helper_testkit
  LABELS ui pen
  DEFINES IDLE_APP="$<TARGET_FILE:macos_idle_app>")
add_dependencies(ui_tablet_client_test macos_idle_app)
