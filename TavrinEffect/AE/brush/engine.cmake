# The memory behind a brush texture, alone: the paint entities (in the monitor too) hold brush tips.
daubrix_library(tavrin_texture_info
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine/TextureInfo.cpp
  PUBLIC_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/include
  LIBS daubrix_sdk foundation)

# The host-free stroke engine: brush values of a stroke, brush textures, dynamics, the rasterization
# thread with its sample intake, and the stamping pass.
daubrix_library(tavrin_brush_engine
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/engine/StrokeRasterizeBrushParams.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine/BrushTexture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine/BrushTipTexture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine/BrushCursorPicture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine/BrushDynamics.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine/StrokeIntake.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine/StrokeStamping.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine/RoundStampRender.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine/CloneSource.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine/StrokeReplay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine/StrokeKeptCause.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine/ToolPaletteChange.cpp
  PUBLIC_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/include
  LIBS foundation tavrin_shell_state tavrin_texture_info)
# The round-stamp rows built for eight and sixteen lanes too, each chosen at run time where the CPU has AVX2
# or AVX-512 (x86-64 builds).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  target_compile_definitions(tavrin_brush_engine PRIVATE TAVRIN_ROUND_STAMP_AVX2=1)
  daubrix_vector_source(tavrin_brush_engine brush ${CMAKE_CURRENT_LIST_DIR}/engine/RoundStampRowsAvx2.cpp
    DrawRoundStampRowsAvx2 -mavx2)
  daubrix_vector_source(tavrin_brush_engine brush ${CMAKE_CURRENT_LIST_DIR}/engine/RoundStampRowsAvx512.cpp
    DrawRoundStampRowsAvx512 -mavx2 -mavx512f -mavx512vl -mavx512bw -mavx512dq)
endif()

foreach(unit BrushParams BrushTexture BrushCursorPicture BrushDynamics StrokeStamping StrokeIntake CompositeNormal RoundStampRender CloneSource
             StrokeKeptCause)
  daubrix_test(tavrin_brush_${unit}_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/${unit}_test.cpp
    LIBS tavrin_brush_engine daubrix_brush
    LABELS brush)
endforeach()
# The rasterization thread stamping while the UI thread appends samples and ends the stroke.
daubrix_lock_tests(tavrin_brush_StrokeIntake_test)
# Through the headless host's worlds, which is added after this folder and runs natively only.
if(NOT DAUBRIX_WINDOWS AND EXISTS ${CMAKE_SOURCE_DIR}/hosts/ae/CMakeLists.txt)
  daubrix_test(tavrin_brush_BrushTextureHost_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/host/BrushTextureHost_test.cpp
    LIBS tavrin_brush_engine aehost_testing
    LABELS brush)
  target_include_directories(tavrin_brush_BrushTextureHost_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)
  daubrix_test(tavrin_brush_BrushValuesHost_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/host/BrushValuesHost_test.cpp
    LIBS daubrix_brush aehost_testing
    LABELS brush)
endif()

# PNG brush tips: decoded with LodePNG natively, with GDI+ on Windows (tested under wine).
if(TARGET daubrix_lodepng)
  daubrix_library(tavrin_brush_png
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/png/PngBrush.cpp ${CMAKE_CURRENT_LIST_DIR}/png/posix/PngDecode.cpp
            ${CMAKE_CURRENT_LIST_DIR}/png/posix/PngEncode.cpp ${CMAKE_CURRENT_LIST_DIR}/png/posix/PngBrushFolder.cpp
    PUBLIC_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/png
    LIBS daubrix_lodepng foundation)
  daubrix_test(tavrin_brush_PngBrush_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/PngBrush_test.cpp
    LIBS tavrin_brush_png daubrix_lodepng
    LABELS brush)
  # The PNG brush fuzz target, and its kept inputs replayed.
  daubrix_fuzz_target(png_brush_fuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/png_brush_fuzz.cpp
    LIBS tavrin_brush_png daubrix_lodepng
    SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz/png_brush_seeds.cpp
    REGRESSIONS ${CMAKE_CURRENT_LIST_DIR}/tests/data/png-fuzz-regressions)
  daubrix_test(tavrin_brush_PngBrushFuzzRegressions_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/fuzz/PngBrushFuzzRegressions_test.cpp
    LIBS png_brush_fuzz_code LABELS brush
    DEFINES BRUSH_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data")
elseif(DAUBRIX_WINDOWS)
  daubrix_library(tavrin_brush_png
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/png/PngBrush.cpp ${CMAKE_SOURCE_DIR}/platform/windows/src/brush/PngDecode.cpp
            ${CMAKE_SOURCE_DIR}/platform/windows/src/brush/PngEncode.cpp
    PUBLIC_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/png
    LIBS foundation shlwapi ole32 uuid)
  daubrix_test(tavrin_brush_PngBrushWin_test
    SOURCES ${CMAKE_SOURCE_DIR}/platform/windows/tests/brush/PngBrushWin_test.cpp
    LIBS tavrin_brush_png LABELS brush DEFINES DAUBRIX_TEST_DIR_OUT="${DAUBRIX_TEST_DIR}")
endif()
