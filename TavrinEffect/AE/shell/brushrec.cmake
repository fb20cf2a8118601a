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

# The flat data fuzz target's checks (fuzz/, built by tools/run-fuzz) replayed over the inputs it kept.
if(NOT DAUBRIX_WINDOWS)
  daubrix_test(tavrin_FlatSequenceFuzzRegressions_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/fuzz/FlatSequenceFuzzRegressions_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/fuzz/FlatSequenceReplay.cpp
    LIBS tavrin_shell_state)
  target_include_directories(tavrin_FlatSequenceFuzzRegressions_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/fuzz)
  target_compile_definitions(tavrin_FlatSequenceFuzzRegressions_test
    PRIVATE SHELL_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data")
endif()

# The panel reply fuzz target (fuzz/, built by tools/run-fuzz) replayed over the inputs it kept.
if(NOT DAUBRIX_WINDOWS)
  daubrix_test(tavrin_PanelReplyFuzzRegressions_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/fuzz/PanelReplyFuzzRegressions_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/fuzz/panel_reply_fuzz.cpp
    LIBS tavrin_shell_state)
  target_compile_definitions(tavrin_PanelReplyFuzzRegressions_test
    PRIVATE SHELL_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data")
endif()
