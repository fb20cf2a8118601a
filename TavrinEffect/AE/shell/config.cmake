# Host-free units of the effect's host shell: preferences, keyboard shortcuts, tool icons, plug-in paths
# and the global-data record. Portable: built and tested in the Windows tree too (tests run under wine).
daubrix_library(tavrin_shell_config
  SOURCES
    src/TavrinFileText.cpp
    src/TavrinGlobalData.cpp
    src/TavrinKeyboardShortcuts.cpp
    src/TavrinPluginPaths.cpp
    src/TavrinPreferences.cpp
    src/TavrinToolIcons.cpp
  PUBLIC_INCLUDE ${CMAKE_CURRENT_SOURCE_DIR}/include
  LIBS foundation)

foreach(unit TavrinGeometry TavrinGlobalData TavrinKeyboardShortcuts TavrinPluginPaths TavrinPreferences TavrinToolIcons)
  daubrix_test(shell_${unit}_test SOURCES tests/${unit}_test.cpp LIBS tavrin_shell_config LABELS shell)
endforeach()

# The shortcut-file fuzz target, and its kept inputs replayed.
if(NOT DAUBRIX_WINDOWS)
  daubrix_fuzz_target(shortcuts_fuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/shortcuts_fuzz.cpp
    LIBS tavrin_shell_config
    SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz/shortcuts_seeds.cpp
    REGRESSIONS ${CMAKE_CURRENT_LIST_DIR}/tests/data/shortcuts-fuzz-regressions)
  daubrix_test(shell_ShortcutsFuzzRegressions_test
    SOURCES tests/fuzz/ShortcutsFuzzRegressions_test.cpp
    LIBS shortcuts_fuzz_code LABELS shell)
  target_compile_definitions(shell_ShortcutsFuzzRegressions_test
    PRIVATE SHELL_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
endif()
