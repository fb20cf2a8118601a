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

# The flat data fuzz target, and its checks replayed over the inputs it kept.
if(NOT DAUBRIX_WINDOWS)
  daubrix_fuzz_target(flatseq_fuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/flatseq_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/fuzz/FlatSequenceReplay.cpp
    LIBS tavrin_shell_state
    INCLUDES ${CMAKE_CURRENT_LIST_DIR}/fuzz
    SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz/make_seeds.cpp ${CMAKE_CURRENT_LIST_DIR}/fuzz/FlatSequenceReplay.cpp
    REGRESSIONS ${CMAKE_CURRENT_LIST_DIR}/tests/data/flat-fuzz-regressions)
  daubrix_test(tavrin_FlatSequenceFuzzRegressions_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/fuzz/FlatSequenceFuzzRegressions_test.cpp
    LIBS flatseq_fuzz_code)
  target_compile_definitions(tavrin_FlatSequenceFuzzRegressions_test
    PRIVATE SHELL_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data")
endif()

# The panel reply fuzz target, and its kept inputs replayed.
if(NOT DAUBRIX_WINDOWS)
  daubrix_fuzz_target(panel_reply_fuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/panel_reply_fuzz.cpp
    LIBS tavrin_shell_state
    SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz/panel_reply_seeds.cpp
    REGRESSIONS ${CMAKE_CURRENT_LIST_DIR}/tests/data/panel-fuzz-regressions)
  daubrix_test(tavrin_PanelReplyFuzzRegressions_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/fuzz/PanelReplyFuzzRegressions_test.cpp
    LIBS panel_reply_fuzz_code)
  target_compile_definitions(tavrin_PanelReplyFuzzRegressions_test
    PRIVATE SHELL_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data")
endif()
