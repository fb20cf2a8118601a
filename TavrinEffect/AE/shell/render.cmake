# The host-free decisions of the smart-render pair.
daubrix_library(tavrin_render_rules
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RenderRules.cpp
  PUBLIC_INCLUDE ${CMAKE_CURRENT_LIST_DIR}
  LIBS daubrix_sdk)

daubrix_test(tavrin_render_rules_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/RenderRules_test.cpp
  LIBS tavrin_render_rules LABELS shell)
