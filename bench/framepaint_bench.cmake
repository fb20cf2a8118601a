# A whole frame-paint render through the headless host's iterate suite, beside an all-threads copy of the
# same frame; the kernel alone, batched against one pixel at a time.
if(TARGET tavrin_paint_render AND TARGET aehost)
  daubrix_bench(framepaint_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/framepaint_bench.cpp
    LIBS foundation tavrin_paint_render aehost)
endif()
