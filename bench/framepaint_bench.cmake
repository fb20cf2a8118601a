# Frame-paint pass over fully painted frames, beside a plain memcpy of the same frame bytes.
if(TARGET tavrin_paint_render)
  daubrix_bench(framepaint_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/framepaint_bench.cpp
    LIBS foundation tavrin_paint_render)
endif()
