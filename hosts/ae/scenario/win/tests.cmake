# The Windows tree's host tests, under wine: the image files through the imaging component, and the
# scenario runner with the Windows plug-ins, in-process and as daubrix-host.exe.
daubrix_test(aehost_ImageFilesWindows_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/../tests/win/ImageFilesWindows_test.cpp
  LIBS aehost ZLIB::ZLIB LABELS aehost)

daubrix_test(aehost_ScenarioPaintFiles_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/ScenarioPaintFiles_test.cpp
  LIBS aehost_scenario LABELS aehost)
add_dependencies(aehost_ScenarioPaintFiles_test daubrix-host Daubrix Daubrix_monitor Daubrix_parser_frame
  Daubrix_parser_fill Daubrix_parser_glue Daubrix_parser_brush)

# daubrix-host.exe itself, run from build/windows as a user would (ctest runs it through wine).
add_test(NAME aehost_daubrix_host_exe_run
  COMMAND daubrix-host run ${CMAKE_SOURCE_DIR}/examples/paint-files/scenario.json
          --out ${DAUBRIX_TEST_DIR}/daubrix-host-exe-run
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(aehost_daubrix_host_exe_run PROPERTIES TIMEOUT 300 LABELS aehost)

# The iterate suite's thread pool and abort check on Windows threads, alone and under the row driver.
daubrix_test(aehost_IterateSuite_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/../tests/IterateSuite_test.cpp
  LIBS aehost LABELS aehost)
daubrix_test(foundation_RowPass_test
  SOURCES ${CMAKE_SOURCE_DIR}/foundation/tests/RowPass_test.cpp
  LIBS aehost foundation LABELS foundation)

# Reading scenarios, and the onion skin rendered through the Windows plug-ins at 8, 16 and 32 bits (the
# float composition over PNG footage, its frame written as 16-bit PNG: the Windows host has no OpenEXR).
daubrix_test(aehost_ScenarioParse_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/ScenarioParse_test.cpp
  LIBS aehost_scenario LABELS aehost)
daubrix_test(aehost_ScenarioOnionSkin_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/ScenarioOnionSkin_test.cpp
  LIBS aehost_scenario ZLIB::ZLIB LABELS aehost)
add_dependencies(aehost_ScenarioOnionSkin_test Daubrix Daubrix_monitor Daubrix_parser_frame)

# Strokes played under wine into Daubrix.dll: the cursor and button through the desktop, the pen's
# pressure through the stand-in WinTab driver written beside the tests.
daubrix_test(aehost_ScenarioPenWindows_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/win/ScenarioPenWindows_test.cpp
  LIBS aehost_scenario ZLIB::ZLIB LABELS aehost pen)
target_include_directories(aehost_ScenarioPenWindows_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
add_dependencies(aehost_ScenarioPenWindows_test Daubrix Daubrix_monitor wintab32_test_driver)
set_tests_properties(aehost_ScenarioPenWindows_test PROPERTIES
  ENVIRONMENT "WINEDLLOVERRIDES=wintab32=n\\;mscoree,mshtml=")

# The custom-UI windows' surfaces drawn with GDI+ (src/win/cairo.h).
daubrix_test(aehost_UiWindowsGdiplus_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/../tests/win/UiWindowsGdiplus_test.cpp
  LIBS aehost LABELS aehost)
target_include_directories(aehost_UiWindowsGdiplus_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../src/win)

# The demo through daubrix-host.exe beside the stand-in WinTab driver, held to the native demo's frames.
daubrix_test(aehost_ScenarioDemoWindows_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/win/ScenarioDemoWindows_test.cpp
  LIBS aehost_scenario LABELS aehost pen DEFINES DAUBRIX_TEST_DIR="${DAUBRIX_TEST_DIR}")
target_include_directories(aehost_ScenarioDemoWindows_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
add_dependencies(aehost_ScenarioDemoWindows_test daubrix-host Daubrix Daubrix_monitor wintab32_test_driver)
set_tests_properties(aehost_ScenarioDemoWindows_test PROPERTIES
  ENVIRONMENT "WINEDLLOVERRIDES=wintab32=n\\;mscoree,mshtml=")

# ui-snapshot through Daubrix.dll: in-process, and as daubrix-host.exe from build/windows.
daubrix_test(aehost_UiSnapshotWindows_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/../tests/win/UiSnapshotWindows_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/../tools/UiSnapshot.cpp ${CMAKE_CURRENT_SOURCE_DIR}/../tools/StrokeSnapshot.cpp
  LIBS aehost_scenario aehost_testing LABELS aehost)
target_include_directories(aehost_UiSnapshotWindows_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../src/win
  ${CMAKE_CURRENT_SOURCE_DIR}/../tools ${CMAKE_CURRENT_SOURCE_DIR}/../tests)
add_dependencies(aehost_UiSnapshotWindows_test Daubrix Daubrix_monitor)
# The snapshot's tool buttons where the toolbox and galleries lay them.
target_link_libraries(aehost_UiSnapshotWindows_test PRIVATE tavrin_ui_tools tavrin_shell_config)
add_test(NAME aehost_daubrix_host_exe_ui_snapshot
  COMMAND daubrix-host ui-snapshot ${DAUBRIX_TEST_DIR}/daubrix-host-exe-ui-snapshot
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(aehost_daubrix_host_exe_ui_snapshot PROPERTIES TIMEOUT 120 LABELS aehost)

# Glimmet strokes through Daubrix.dll: their paint rides the surface and is stored, saved and reopened.
daubrix_test(aehost_ScenarioGlue_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/ScenarioGlue_test.cpp
  LIBS aehost_scenario LABELS aehost)
add_dependencies(aehost_ScenarioGlue_test Daubrix Daubrix_monitor Daubrix_parser_frame)
# It compares the run's notes with the effect's own messages.
target_include_directories(aehost_ScenarioGlue_test PRIVATE ${PROJECT_SOURCE_DIR}/TavrinEffect/AE/shell)

# The composition-buffer grabs of `daubrix-host run` through Daubrix.dll and the Windows monitor.
daubrix_test(aehost_ScenarioCompGrab_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/ScenarioCompGrab_test.cpp
  LIBS aehost_scenario ZLIB::ZLIB LABELS aehost)
add_dependencies(aehost_ScenarioCompGrab_test Daubrix Daubrix_monitor)

# The driven desktop's record of the threads that read its cursor, with a reader in another process; and
# the stroke player's waits for a sampler, which follow that record as they do natively.
add_executable(aehost_driven_cursor_reader ${CMAKE_CURRENT_SOURCE_DIR}/../tests/win/driven_cursor_reader.cpp)
target_link_libraries(aehost_driven_cursor_reader PRIVATE foundation)
target_link_options(aehost_driven_cursor_reader PRIVATE -static -static-libgcc -static-libstdc++)
set_target_properties(aehost_driven_cursor_reader PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${DAUBRIX_TEST_DIR}")
daubrix_test(aehost_DesktopPointerWindows_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/../tests/win/DesktopPointerWindows_test.cpp
  LIBS aehost LABELS aehost
  DEFINES CURSOR_READER_PROGRAM="$<TARGET_FILE:aehost_driven_cursor_reader>")
add_dependencies(aehost_DesktopPointerWindows_test aehost_driven_cursor_reader)
daubrix_test(aehost_StrokePlaybackSampler_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/../tests/StrokePlaybackSampler_test.cpp
  LIBS aehost LABELS aehost)
