# The tool icons: the PNG files kept in icons/png (written by daubrix-draw-tool-icons) are laid where global
# setup loads them, beside the plug-in: the bundle's Contents/Resources natively, Resources\ beside
# Daubrix.dll on Windows.
file(GLOB DAUBRIX_TOOL_ICON_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/icons/png/*.png)
if(DAUBRIX_WINDOWS)
  set(DAUBRIX_RESOURCES_DIR "${DAUBRIX_PLUGIN_DIR}/Resources")
else()
  set(DAUBRIX_RESOURCES_DIR "${DAUBRIX_PLUGIN_DIR}/Daubrix.plugin/Contents/Resources")
endif()
set(DAUBRIX_TOOL_ICONS_STAMP "${CMAKE_CURRENT_BINARY_DIR}/tool_icons.stamp")
add_custom_command(OUTPUT ${DAUBRIX_TOOL_ICONS_STAMP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DAUBRIX_RESOURCES_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${DAUBRIX_TOOL_ICON_FILES} ${DAUBRIX_RESOURCES_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${DAUBRIX_TOOL_ICONS_STAMP}
  DEPENDS ${DAUBRIX_TOOL_ICON_FILES}
  COMMENT "Laying the tool icons in ${DAUBRIX_RESOURCES_DIR}")
add_custom_target(daubrix_tool_icons DEPENDS ${DAUBRIX_TOOL_ICONS_STAMP})
add_dependencies(Daubrix daubrix_tool_icons)

# The program that draws them, and the check that the kept files are what it draws.
if(NOT DAUBRIX_WINDOWS AND CAIRO_FOUND)
  daubrix_library(tavrin_tool_icon_art
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/icons/ToolIconArt.cpp
    PUBLIC_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/icons
    LIBS tavrin_shell_config PkgConfig::CAIRO)
  daubrix_executable(daubrix-draw-tool-icons
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/icons/draw_tool_icons.cpp
    LIBS tavrin_tool_icon_art)
  daubrix_test(shell_ToolIconArt_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ToolIconArt_test.cpp
    LIBS tavrin_tool_icon_art daubrix_lodepng tavrin_ui_tools LABELS shell)
  target_compile_definitions(shell_ToolIconArt_test PRIVATE
    DAUBRIX_TOOL_ICONS_KEPT="${CMAKE_CURRENT_LIST_DIR}/icons/png/")
  add_dependencies(shell_ToolIconArt_test daubrix-draw-tool-icons)
endif()
