# Brush converter: reader throughput and brushes per second on the outside fixtures and on a
# generated set of sampled tips; peak memory of the largest tip.
if(TARGET abraxa AND TARGET abraxa_fixtures AND TARGET brushport)
  daubrix_bench(brushport_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/brushport_bench.cpp
    LIBS abraxa abraxa_fixtures daubrix_lodepng
    DEFINES BRUSHPORT_COMMAND="$<TARGET_FILE:brushport>")
endif()
if(TARGET brushport_bench)
  # The peak-memory figure runs the command itself.
  add_dependencies(brushport_bench brushport)
endif()
