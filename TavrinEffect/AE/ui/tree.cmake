# The element tree: nodes, elements, friend references, hit testing and the stored tree's class factory.
# Host-free and portable: built and tested in the Windows tree too (tests run under wine).
daubrix_library(tavrin_ui_tree
  SOURCES
    src/BasicDataFacilities.cpp
    src/DataContainer.cpp
    src/IndexedPointer.cpp
    src/OXBaseUIElement.cpp
    src/SimpleBox.cpp
    src/SimpleCircle.cpp
    src/UIClassFactory.cpp
    src/OX_VerticalScrollBar.cpp
  PUBLIC_INCLUDE ${CMAKE_CURRENT_SOURCE_DIR}/include
  LIBS foundation)

foreach(unit BasicDataFacilities IndexedPointer OXBaseUIElement SimpleCircle UIClassFactory OX_VerticalScrollBar)
  daubrix_test(ui_${unit}_test SOURCES tests/${unit}_test.cpp LIBS tavrin_ui_tree LABELS ui)
endforeach()

# The element tree fuzz target, and its kept inputs replayed.
if(NOT DAUBRIX_WINDOWS)
  daubrix_fuzz_target(element_tree_fuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/element_tree_fuzz.cpp
    LIBS tavrin_ui_tree
    SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz/make_seeds.cpp
    REGRESSIONS ${CMAKE_CURRENT_LIST_DIR}/tests/data/tree-fuzz-regressions)
  daubrix_test(ui_TreeFuzzRegressions_test
    SOURCES tests/fuzz/TreeFuzzRegressions_test.cpp
    LIBS element_tree_fuzz_code LABELS ui)
  target_compile_definitions(ui_TreeFuzzRegressions_test PRIVATE UI_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
endif()
