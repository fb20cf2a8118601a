# The glimmet render of a 1080p frame against a bilinear UV remap of the same frame.
if(TARGET tavrin_glimmet AND TARGET tavrin_paint_render)
  daubrix_bench(glimmetrender_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/glimmetrender_bench.cpp
    LIBS foundation tavrin_glimmet tavrin_paint_render)
  # The floor's arithmetic four pixels at once, chosen at run time where the CPU has AVX2.
  if(TARGET glimmetrender_bench AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    target_include_directories(glimmetrender_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
    target_compile_definitions(glimmetrender_bench PRIVATE TAVRIN_FLOOR_AVX2=1)
    daubrix_vector_source(glimmetrender_bench bench ${CMAKE_CURRENT_LIST_DIR}/glimmetfloorAvx2.cpp
      GlimmetFloorFourPixelsAvx2 -mavx2)
  endif()
  # Every form of the floor gives the scalar floor's bytes and choices over paint that meets every region of
  # the triangles (the timed frame does not); no timing.
  if(TARGET glimmetrender_bench)
    add_test(NAME bench_glimmetfloor_forms COMMAND glimmetrender_bench --check-floor-forms)
    set_tests_properties(bench_glimmetfloor_forms PROPERTIES LABELS bench)
  endif()
endif()
