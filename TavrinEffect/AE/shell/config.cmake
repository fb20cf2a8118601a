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
