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

# The element tree fuzz target (fuzz/, built by tools/run-fuzz) replayed over the inputs it kept.
if(NOT DAUBRIX_WINDOWS)
  daubrix_test(ui_TreeFuzzRegressions_test
    SOURCES tests/fuzz/TreeFuzzRegressions_test.cpp fuzz/element_tree_fuzz.cpp
    LIBS tavrin_ui_tree LABELS ui)
  target_compile_definitions(ui_TreeFuzzRegressions_test PRIVATE UI_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
endif()
