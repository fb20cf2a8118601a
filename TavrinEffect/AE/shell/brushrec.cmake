# Host-free state of an effect instance: the brush value table, brush parameters, the gallery, the
# flattened sequence data, the panel's reply and the update check's reply.
daubrix_library(tavrin_shell_state
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BrushValues.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FlatSequenceData.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TavrinParamsUi.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KeyframeTiming.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PanelReply.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UpdateReply.cpp
  PUBLIC_INCLUDE ${CMAKE_CURRENT_LIST_DIR}
  LIBS tavrin_params foundation)

foreach(unit BrushValues FlatSequenceData TavrinParamsUi KeyframeTiming PanelReply UpdateReply)
  daubrix_test(tavrin_${unit}_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/${unit}_test.cpp
    LIBS tavrin_shell_state)
endforeach()
