# The tool elements: the composition window's root and toolbox, and the tool galleries of the effect
# controls. Plain elements that the event ports deliver into; the effect is reached through the global
# data's tool host. Portable: built and tested in the Windows tree too.
daubrix_library(tavrin_ui_tools
  SOURCES
    tools/TavrinToolButtons.cpp
    tools/TavrinToolGalleries.cpp
    tools/TavrinCompToolbox.cpp
    tools/TavrinMainCompUI.cpp
    tools/Tavrin_CachePathECW.cpp
    tools/Tavrin_gallery.cpp
  PUBLIC_INCLUDE ${CMAKE_CURRENT_SOURCE_DIR}/tools
  LIBS tavrin_ui_draw tavrin_params tavrin_brush_engine)

daubrix_test(ui_TavrinTools_test SOURCES tests/tools/TavrinTools_test.cpp LIBS tavrin_ui_tools LABELS ui)
daubrix_test(ui_BrushGallery_test SOURCES tests/tools/BrushGallery_test.cpp LIBS tavrin_ui_tools LABELS ui)

if(NOT DAUBRIX_WINDOWS)
  # The effect ports' tool host over a fake composition port.
  daubrix_test(ui_TavrinPortToolHost_test SOURCES tests/tools/TavrinPortToolHost_test.cpp
    LIBS daubrix_ui LABELS ui)
  # The buttons clicked through the headless host in the real Daubrix.so, with the monitor's stores.
  daubrix_test(ui_TavrinToolClicks_test SOURCES tests/tools/TavrinToolClicks_test.cpp
    LIBS daubrix_shell aehost_testing LABELS ui)
  target_include_directories(ui_TavrinToolClicks_test
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../shell/tests ${PROJECT_SOURCE_DIR}/sdk/macos/tests)
  add_dependencies(ui_TavrinToolClicks_test Daubrix Daubrix_monitor)
endif()
