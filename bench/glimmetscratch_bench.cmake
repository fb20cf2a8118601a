# The glimmet render's working memory for a 1080p frame: fresh for each render, or kept by the instance.
if(TARGET daubrix_shell AND TARGET aehost)
  daubrix_bench(glimmetscratch_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/glimmetscratch_bench.cpp
    LIBS daubrix_shell aehost)
endif()
