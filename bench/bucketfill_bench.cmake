# The bucket fill of a whole 4K frame: the stackless region grower writing one fill sample per pixel.
if(TARGET tavrin_brush_convert)
  daubrix_bench(bucketfill_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bucketfill_bench.cpp
    LIBS tavrin_brush_convert)
endif()
