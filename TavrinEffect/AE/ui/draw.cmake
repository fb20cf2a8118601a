# The drawing layer and the event ports: the event-data record, the drawing primitives over the host's
# drawing suites, port bitmaps, and the ports that hand one event at a time to an element tree.
# Portable: built and tested in the Windows tree too (tests run under wine).
daubrix_library(tavrin_ui_draw
  SOURCES
    src/draw/OX_Draw.cpp
    src/draw/UIConverters.cpp
    src/draw/OXLD_GraphicPortBitmap.cpp
    src/draw/OXLD_UIPort.cpp
    src/draw/UIeventData.cpp
    src/draw/PlatformDrawing.cpp
  PUBLIC_INCLUDE ${CMAKE_CURRENT_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR}/../shell/include
  LIBS tavrin_ui_tree daubrix_sdk foundation)

foreach(unit OXLD_UIPort UIeventData OX_Draw UIConverters)
  daubrix_test(ui_${unit}_test SOURCES tests/${unit}_test.cpp LIBS tavrin_ui_draw LABELS ui)
endforeach()

# The drawing test against the headless host's Cairo windows (native only).
if(NOT DAUBRIX_WINDOWS)
  daubrix_test(ui_draw_png_test SOURCES tests/ui_draw_png_test.cpp
    LIBS tavrin_ui_draw aehost daubrix_lodepng LABELS ui
    DEFINES DAUBRIX_TEST_DIR_OUT="${DAUBRIX_TEST_DIR}")
endif()

# The macOS bodies of pictures and the cursor, written against the macOS stand-in (native only).
if(NOT DAUBRIX_WINDOWS)
  daubrix_library(tavrin_ui_images
    SOURCES src/mac/MacPlatformInput.cpp src/mac/MacDrawing.cpp src/mac/OXLD_Images.cpp src/mac/UIKeys.cpp
    LIBS tavrin_ui_draw daubrix_macos)
  daubrix_test(ui_OXLD_Images_test SOURCES tests/OXLD_Images_test.cpp
    LIBS tavrin_ui_images daubrix_lodepng aehost JPEG::JPEG LABELS ui DEFINES DAUBRIX_TEST_DIR_OUT="${DAUBRIX_TEST_DIR}")
endif()

# The Windows bodies of pictures and the cursor: GDI+ bitmaps and Win32 cursors, tested under wine.
if(DAUBRIX_WINDOWS)
  file(GLOB UI_IMAGE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/windows/src/ui/images/*.cpp)
  daubrix_library(tavrin_ui_images SOURCES ${UI_IMAGE_SOURCES}
    PUBLIC_INCLUDE ${CMAKE_SOURCE_DIR}/platform/windows/include
    LIBS tavrin_ui_draw foundation gdi32 user32)
  daubrix_test(ui_WinImages_test SOURCES ${CMAKE_SOURCE_DIR}/platform/windows/tests/ui/WinImages_test.cpp
    LIBS tavrin_ui_images aehost LABELS ui DEFINES DAUBRIX_TEST_DIR_OUT="${DAUBRIX_TEST_DIR}")
  target_include_directories(ui_WinImages_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
endif()

# The Windows bodies of keys, buttons and modifiers (asynchronous key state), tested under wine.
if(DAUBRIX_WINDOWS)
  file(GLOB UI_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/windows/src/ui/*.cpp)
  daubrix_library(tavrin_ui_win_input SOURCES ${UI_PLATFORM_SOURCES} LIBS tavrin_ui_draw user32)
  daubrix_test(ui_WinPlatformInput_test
    SOURCES ${CMAKE_SOURCE_DIR}/platform/windows/tests/ui/WinPlatformInput_test.cpp
    LIBS tavrin_ui_win_input LABELS ui)
  # Tests that press keys and buttons of the one wine desktop run one at a time.
  set_tests_properties(ui_WinPlatformInput_test PROPERTIES RESOURCE_LOCK wine_desktop_input)
endif()
