# The effect's parameter table and its host-free definition builder.
daubrix_library(tavrin_params
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ParamDescription.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ParamText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ParamHostMapping.cpp
  PUBLIC_INCLUDE ${CMAKE_CURRENT_LIST_DIR}
  LIBS daubrix_sdk)

daubrix_test(tavrin_params_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ParamTable_test.cpp
  LIBS tavrin_params)
