# The life of a stroke in the composition window over the rasterization handler, and the brush element
# that holds it: host-free.
daubrix_library(tavrin_brush_stroke
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stroke/BrushStrokeLifecycle.cpp ${CMAKE_CURRENT_LIST_DIR}/stroke/TavrinCompBrush.cpp
  PUBLIC_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/stroke
  LIBS tavrin_brush_engine tavrin_ui_tools foundation)

daubrix_test(tavrin_brush_BrushStrokeLifecycle_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/BrushStrokeLifecycle_test.cpp
  LIBS tavrin_brush_stroke
  LABELS brush)
