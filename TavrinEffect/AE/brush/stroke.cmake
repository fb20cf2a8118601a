# The life of a stroke in the composition window over the rasterization handler, and which operation a
# press performs: host-free, built for both platforms.
daubrix_library(tavrin_brush_stroke
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stroke/Tavrin_UIStrokeData.cpp ${CMAKE_CURRENT_LIST_DIR}/stroke/TavrinMouseOperation.cpp
  PUBLIC_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/stroke
  LIBS tavrin_brush_engine tavrin_shell_config foundation)

foreach(unit Tavrin_UIStrokeData TavrinMouseOperation)
  daubrix_test(tavrin_brush_${unit}_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/${unit}_test.cpp
    LIBS tavrin_brush_stroke
    LABELS brush)
endforeach()

# The brush element of the composition window, over the pointer sampler of its platform.
daubrix_library(tavrin_comp_brush
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stroke/TavrinCompBrush.cpp ${CMAKE_CURRENT_LIST_DIR}/stroke/TavrinCompBrushCursor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stroke/TavrinCompBrushDraw.cpp ${CMAKE_CURRENT_LIST_DIR}/stroke/TavrinCompBrushPreview.cpp
  LIBS tavrin_brush_stroke tavrin_pointer_sampler tavrin_ui_tools tavrin_ui_dispatch tavrin_ui_draw foundation)
# Its test drives the macOS pointer stand-in.
if(NOT DAUBRIX_WINDOWS)
  daubrix_test(tavrin_brush_TavrinCompBrush_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/TavrinCompBrush_test.cpp
    LIBS tavrin_comp_brush
    LABELS brush)
  target_include_directories(tavrin_brush_TavrinCompBrush_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../ui/tests)
  # Deactivation and destruction of the brush element while its pen and rasterization threads run.
  daubrix_lock_tests(tavrin_brush_TavrinCompBrush_test)
endif()
