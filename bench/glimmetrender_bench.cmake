# The glimmet render of a 1080p frame against a bilinear UV remap of the same frame.
if(TARGET tavrin_glimmet AND TARGET tavrin_paint_render)
  daubrix_bench(glimmetrender_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/glimmetrender_bench.cpp
    LIBS foundation tavrin_glimmet tavrin_paint_render)
endif()
