# Data-file codec against zlib level 1, side by side on the same payloads.
if(TARGET tavrin_paint_data AND TARGET ZLIB::ZLIB)
  daubrix_bench(datafile_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/datafile_bench.cpp
    LIBS foundation tavrin_paint_data ZLIB::ZLIB)
endif()
