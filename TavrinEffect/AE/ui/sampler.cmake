# The pointer sampler of brush strokes. Its loop here is the macOS body (it reads the tablet server and
# the macOS pointer); the Windows body reads WinTab and the cursor, so this file is included only
# outside the Windows tree.

daubrix_library(tavrin_pointer_sampler
  SOURCES OX_PointerSampleInfo.cpp OX_PointerGrabLoop.cpp ElementTreeClickCheck.cpp TavrinPointerGrabber.cpp
  PUBLIC_INCLUDE ${CMAKE_CURRENT_SOURCE_DIR}
  LIBS tavrin_tablet_client daubrix_brush foundation daubrix_macos)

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
