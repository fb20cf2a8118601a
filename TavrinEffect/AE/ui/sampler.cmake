# The pointer sampler of brush strokes. The macOS loop reads the macOS pointer and the tablet server;
# the Windows loop reads the cursor and WinTab (tested under wine with the stand-in driver).

if(DAUBRIX_WINDOWS)
  set(SAMPLER_PLATFORM_LIBS tavrin_wintab_client tavrin_ui_win_input)
else()
  set(SAMPLER_PLATFORM_LIBS tavrin_tablet_client daubrix_macos)
endif()
daubrix_library(tavrin_pointer_sampler
  SOURCES OX_PointerSampleInfo.cpp OX_PointerGrabLoop.cpp ElementTreeClickCheck.cpp TavrinPointerGrabber.cpp
  PUBLIC_INCLUDE ${CMAKE_CURRENT_SOURCE_DIR}
  LIBS ${SAMPLER_PLATFORM_LIBS} daubrix_brush foundation)

if(DAUBRIX_WINDOWS)
  wintab_test(ui_WinPointerSampler_test
    SOURCES ${WINTAB_DIR}/tests/pen/WinPointerSampler_test.cpp
    LIBS tavrin_pointer_sampler LABELS ui pen)
  set_tests_properties(ui_WinPointerSampler_test PROPERTIES RESOURCE_LOCK wine_desktop_input)
  return()
endif()

daubrix_test(ui_pointer_sampler_test
  SOURCES tests/pointer_sampler_test.cpp
  LIBS tavrin_pointer_sampler
  LABELS ui)

daubrix_test(ui_pointer_sampler_server_test
  SOURCES tests/pointer_sampler_server_test.cpp
  LIBS tavrin_pointer_sampler pen_helper_testkit
  LABELS ui pen)

daubrix_test(ui_TavrinPointerGrabber_test
  SOURCES tests/TavrinPointerGrabber_test.cpp
  LIBS tavrin_pointer_sampler tavrin_brush_engine
  LABELS ui)
# The pen thread's buffer, launch and pause against the threads that drain and steer it.
daubrix_lock_tests(ui_pointer_sampler_test ui_pointer_sampler_server_test ui_TavrinPointerGrabber_test)
