# Host-free state of an effect instance: the brush value table, brush parameters, the gallery and
# the flattened sequence data.
daubrix_library(tavrin_shell_state
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BrushValues.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FlatSequenceData.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KeyframeTiming.cpp
  PUBLIC_INCLUDE ${CMAKE_CURRENT_LIST_DIR}
  LIBS tavrin_params)

foreach(unit BrushValues FlatSequenceData KeyframeTiming)
  daubrix_test(tavrin_${unit}_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/${unit}_test.cpp
    LIBS tavrin_shell_state)
endforeach()
