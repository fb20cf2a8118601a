# The event dispatcher of the effect: the ports of each host context, the per-event record, keyboard
# shortcuts and the keyframe supervisors. The host-free units form tavrin_ui_dispatch (tested alone, also
# under wine); daubrix_ui adds the handler that reaches the global data and the session blocks.
daubrix_library(tavrin_ui_dispatch
  SOURCES
    src/dispatch/KeyframeSupervisor.cpp
    src/dispatch/TavrinContextState.cpp
    src/dispatch/TavrinPortData.cpp
    src/dispatch/TavrinPortRoots.cpp
    src/dispatch/TavrinPorts.cpp
    src/dispatch/TavrinShortcuts.cpp
    src/dispatch/TavrinShortcutActions.cpp
  PUBLIC_INCLUDE ${CMAKE_CURRENT_SOURCE_DIR}/include
  LIBS tavrin_ui_draw tavrin_ui_tools tavrin_params tavrin_shell_config foundation)

foreach(unit TavrinShortcuts KeyframeSupervisor TavrinPorts TavrinContextState)
  daubrix_test(ui_${unit}_test SOURCES tests/${unit}_test.cpp LIBS tavrin_ui_dispatch LABELS ui)
endforeach()

# The handler needs the shell's global data and session blocks, and the shell calls the handler: the two
# static libraries name each other.
daubrix_library(daubrix_ui
  SOURCES
    src/dispatch/Tavrin_UI_events.cpp
    src/dispatch/EffectParamStreams.cpp
    src/dispatch/TavrinPortToolHost.cpp
    src/dispatch/KeyframeSupervisorHost.cpp
    src/dispatch/UIGlobalSetup.cpp
    src/dispatch/PortKeyInfo.cpp
  PUBLIC_INCLUDE ${CMAKE_CURRENT_SOURCE_DIR}/include
  LIBS tavrin_ui_dispatch daubrix_sdk daubrix_paint foundation)
target_link_libraries(daubrix_ui PUBLIC daubrix_shell)
# The composition window's brush element, over the sampler of each platform.
target_sources(daubrix_ui PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/dispatch/TavrinCompBrushEffect.cpp)
target_link_libraries(daubrix_ui PUBLIC tavrin_comp_brush tavrin_brush_convert tavrin_paint_preview)
target_include_directories(daubrix_ui PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../paint)
if(NOT DAUBRIX_WINDOWS)
  target_link_libraries(daubrix_ui PUBLIC tavrin_ui_images tavrin_tablet_client)
else()
  target_link_libraries(daubrix_ui PUBLIC tavrin_ui_win_input tavrin_wintab_client tavrin_ui_images)
endif()
daubrix_test(ui_PortKeyInfo_test SOURCES tests/PortKeyInfo_test.cpp LIBS daubrix_ui LABELS ui)
# The shared-suite client comes with the paint entities, which the Windows tree does not build yet.
if(DAUBRIX_WINDOWS)
  target_sources(daubrix_ui PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../paint/TavrinSuiteHandler.cpp)
  target_include_directories(daubrix_ui PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../paint)
endif()
