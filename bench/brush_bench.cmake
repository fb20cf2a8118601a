# Stroke engine: the recorded pen stroke replayed through our engine and through libmypaint (linked here only,
# as a peer to compare with), single stamps at several radii, and the worker pool's set-up cost.
if(TARGET tavrin_brush_engine AND TARGET PkgConfig::MYPAINT)
  daubrix_bench(brush_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/brush_bench.cpp
    LIBS tavrin_brush_engine PkgConfig::MYPAINT)
endif()
