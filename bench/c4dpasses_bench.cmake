# The 3D host's pass render: one frame of the example scene through the exporter, by thread count.
if(TARGET c4dhost AND TARGET c4d-glimmet-pass-exporter)
  daubrix_bench(c4dpasses_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/c4dpasses_bench.cpp
    LIBS c4dhost
    DEFINES C4D_EXAMPLE_SCENE="${CMAKE_SOURCE_DIR}/examples/c4d/moving_card.json")
  add_dependencies(c4dpasses_bench c4d-glimmet-pass-exporter)
endif()
