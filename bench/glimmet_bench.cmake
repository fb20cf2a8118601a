# The glimmet engine: lookup-table build and query, mesh build and closest-point gathering, by sample count.
if(TARGET tavrin_glimmet)
  daubrix_bench(glimmet_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/glimmet_bench.cpp
    LIBS foundation tavrin_glimmet)
endif()
