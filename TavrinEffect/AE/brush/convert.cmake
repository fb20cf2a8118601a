# Converting the stroke raster into stroke samples and merging them into frame paint: host-free, on any
# row driver; built for both platforms.
daubrix_library(tavrin_brush_convert
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/convert/StrokeSampleGrid.cpp
    ${CMAKE_CURRENT_LIST_DIR}/convert/StrokeConversion.cpp
    ${CMAKE_CURRENT_LIST_DIR}/convert/FramePaintMerge.cpp
    ${CMAKE_CURRENT_LIST_DIR}/convert/StrokeGluePasses.cpp
    ${CMAKE_CURRENT_LIST_DIR}/convert/StrokeHandlerSource.cpp
    ${CMAKE_CURRENT_LIST_DIR}/convert/StrokeConversionHolder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/convert/PaintBucket.cpp
    ${CMAKE_CURRENT_LIST_DIR}/convert/GlimmetGrab.cpp
    ${CMAKE_CURRENT_LIST_DIR}/convert/GlimmetGrabTuning.cpp
  PUBLIC_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/convert
  LIBS tavrin_brush_engine tavrin_paint_render foundation)

foreach(unit StrokeConversion FramePaintMerge StrokeGluePasses StrokeHandlerSource PaintBucket GlimmetGrab)
  daubrix_test(tavrin_brush_${unit}_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/${unit}_test.cpp
    LIBS tavrin_brush_convert
    LABELS brush)
endforeach()
# Conversions on the UI thread while the rasterization thread hands samples over.
daubrix_lock_tests(tavrin_brush_StrokeHandlerSource_test)

# The grab-tuning fuzz target, and its kept inputs replayed.
if(NOT DAUBRIX_WINDOWS)
  daubrix_fuzz_target(grab_tuning_fuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/grab_tuning_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/convert/GlimmetGrabTuning.cpp
    INCLUDES ${CMAKE_CURRENT_LIST_DIR}/convert
    SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz/grab_tuning_seeds.cpp
    REGRESSIONS ${CMAKE_CURRENT_LIST_DIR}/tests/data/tuning-fuzz-regressions)
  daubrix_test(tavrin_brush_GrabTuningFuzzRegressions_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/fuzz/GrabTuningFuzzRegressions_test.cpp
    LIBS grab_tuning_fuzz_code
    LABELS brush
    DEFINES BRUSH_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data")
endif()

# The frame side of the grab works on paint entities (where the data-file codec builds: both trees).
if(TARGET tavrin_paint_entities)
  daubrix_library(tavrin_brush_grab
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/convert/FramePaintGrab.cpp
    LIBS tavrin_brush_convert tavrin_paint_entities)
  daubrix_test(tavrin_brush_FramePaintGrab_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/FramePaintGrab_test.cpp
    LIBS tavrin_brush_grab
    LABELS brush)
endif()
