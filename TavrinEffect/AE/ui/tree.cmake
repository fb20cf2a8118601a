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
  PUBLIC_INCLUDE ${CMAKE_CURRENT_SOURCE_DIR}/include
  LIBS foundation)

foreach(unit BasicDataFacilities IndexedPointer OXBaseUIElement SimpleCircle UIClassFactory)
  daubrix_test(ui_${unit}_test SOURCES tests/${unit}_test.cpp LIBS tavrin_ui_tree LABELS ui)
endforeach()
