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

# The shortcut-file fuzz target (fuzz/, built by tools/run-fuzz) replayed over the inputs it kept.
if(NOT DAUBRIX_WINDOWS)
  daubrix_test(shell_ShortcutsFuzzRegressions_test
    SOURCES tests/fuzz/ShortcutsFuzzRegressions_test.cpp fuzz/shortcuts_fuzz.cpp
    LIBS tavrin_shell_config LABELS shell)
  target_compile_definitions(shell_ShortcutsFuzzRegressions_test
    PRIVATE SHELL_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
endif()
