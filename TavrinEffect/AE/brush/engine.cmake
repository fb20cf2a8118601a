# The host-free stroke engine: brush values of a stroke, brush textures, dynamics, the rasterization
# thread with its sample intake, and the stamping pass.
daubrix_library(tavrin_brush_engine
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/engine/StrokeRasterizeBrushParams.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine/BrushTexture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine/BrushTipTexture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine/BrushDynamics.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine/StrokeIntake.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine/StrokeStamping.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine/StrokeReplay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine/ToolPaletteChange.cpp
  PUBLIC_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/include
  LIBS foundation tavrin_shell_state)

foreach(unit BrushParams BrushTexture BrushDynamics StrokeStamping StrokeIntake CompositeNormal)
  daubrix_test(tavrin_brush_${unit}_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/${unit}_test.cpp
    LIBS tavrin_brush_engine daubrix_brush
    LABELS brush)
endforeach()
