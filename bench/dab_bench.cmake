# Stamping alone: the same dabs through our round-tip stamping and libmypaint's draw_dab.
if(TARGET tavrin_brush_engine AND TARGET PkgConfig::MYPAINT)
  daubrix_bench(dab_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/dab_bench.cpp
    LIBS tavrin_brush_engine PkgConfig::MYPAINT)
endif()
