# The entry point and the command dispatch: the library daubrix_shell (dispatch, route table and one unit
# per handled selector, host-free apart from the memory probe), the plug-in Daubrix, and their tests.
daubrix_library(daubrix_shell
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_dispatch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_routes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_ram_check.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_session.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_session_queries.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/TavrinSessionBlock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_global_access.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/TavrinArbHandlers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_about.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_global_setup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_tool_icons.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_store_addresses.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_global_setdown.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_params_setup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_user_changed_param.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/TavrinPanelExchange.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/TavrinUpdateCheck.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_update_params_ui.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_event.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_completely_general.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_comp_grab.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_brush_uids.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_arbitrary_callback.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_smart_pre_render.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_smart_render.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/TavrinRenderData.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/TavrinGlimmetLoad.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/TavrinGlimmetGrab.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/TavrinStreamAccess.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/KeyInfo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/TavrinKeyframes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_render_checkouts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_render_worlds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_render_context.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_preview_keeping.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_onion_skin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_pass_inputs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/TavrinFramePaintLocks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/TavrinRender.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/GlimmetScratch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/TavrinGlimmetRender.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/TavrinStrokeFrames.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/TavrinStrokeGrab.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/TavrinBucketFill.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/TavrinStrokeTargets.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_comp_capture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_new_texture_brush.cpp
  PUBLIC_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/include
  LIBS foundation daubrix_sdk daubrix_brush daubrix_ui daubrix_paint tavrin_paint_render tavrin_render_rules tavrin_params tavrin_shell_config
       tavrin_shell_state tavrin_brush_convert tavrin_glimmet)

daubrix_plugin(Daubrix
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/plugin/Tavrin.cpp
  LIBS daubrix_shell)
target_link_libraries(daubrix_shell PUBLIC tavrin_brush_grab tavrin_brush_png)
target_sources(daubrix_shell PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src/Tavrin_png_brushes.cpp)
if(NOT DAUBRIX_WINDOWS)
  target_link_libraries(daubrix_shell PUBLIC tavrin_ui_images daubrix_lodepng)
endif()
# The update check's transfer: libcurl where the build has it, else a check that always fails.
find_package(CURL QUIET)
if(CURL_FOUND AND NOT DAUBRIX_WINDOWS)
  target_sources(daubrix_shell PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src/TavrinUpdateFetch_curl.cpp)
  target_link_libraries(daubrix_shell PRIVATE CURL::libcurl ${CMAKE_DL_LIBS})
elseif(DAUBRIX_WINDOWS)
  target_sources(daubrix_shell PRIVATE ${PROJECT_SOURCE_DIR}/platform/windows/src/shell/WinHttpFetch.cpp)
else()
  target_sources(daubrix_shell PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src/TavrinUpdateFetch_none.cpp)
endif()
if(NOT DAUBRIX_WINDOWS)
  # The update check's proxy from the system configuration's proxy settings.
  target_sources(daubrix_shell PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src/mac/TavrinSystemProxy.cpp)
  target_link_libraries(daubrix_shell PRIVATE daubrix_macos)
  daubrix_test(shell_Tavrin_system_proxy_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/Tavrin_system_proxy_test.cpp
    LIBS daubrix_shell daubrix_macos LABELS shell)
  target_include_directories(shell_Tavrin_system_proxy_test PRIVATE ${PROJECT_SOURCE_DIR}/sdk/macos/tests)
endif()

# Host-free: the render data's glimmet structures.
daubrix_test(shell_TavrinRenderData_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/TavrinRenderData_test.cpp
  LIBS daubrix_shell LABELS shell)
daubrix_test(shell_Tavrin_stroke_counts_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/Tavrin_stroke_counts_test.cpp
  LIBS daubrix_shell LABELS shell)

# The handlers' unflatten fuzz target, and the values it kept replayed. Only the handlers and the value
# reader: the sanitized replay of `make test` then builds a few files, not the whole shell.
if(NOT DAUBRIX_WINDOWS)
  daubrix_fuzz_target(arb_unflatten_fuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/arb_unflatten_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/src/TavrinArbHandlers.cpp
      ${PROJECT_SOURCE_DIR}/foundation/src/OXLD_AE_Arb_Handler.cpp ${PROJECT_SOURCE_DIR}/foundation/src/OXLDSerializedData.cpp
    LIBS daubrix_sdk
    INCLUDES ${CMAKE_CURRENT_LIST_DIR}/include ${PROJECT_SOURCE_DIR}/foundation/include
      ${PROJECT_SOURCE_DIR}/TavrinEffect/AE/paint/include
    SEEDS ${PROJECT_SOURCE_DIR}/foundation/fuzz/arb_value_seeds.cpp ${PROJECT_SOURCE_DIR}/foundation/src/OXLDSerializedData.cpp
    REGRESSIONS ${CMAKE_CURRENT_LIST_DIR}/tests/data/arb-unflatten-fuzz-regressions)
  daubrix_test(shell_ArbUnflattenFuzzRegressions_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/fuzz/ArbUnflattenFuzzRegressions_test.cpp
    LIBS arb_unflatten_fuzz_code LABELS shell)
  target_compile_definitions(shell_ArbUnflattenFuzzRegressions_test
    PRIVATE SHELL_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data")
endif()

if(DAUBRIX_WINDOWS)
  # The update check's proxy from the user's Internet settings.
  target_sources(daubrix_shell PRIVATE ${PROJECT_SOURCE_DIR}/platform/windows/src/shell/WinHttpProxy.cpp)
  # The download page through the shell's open verb.
  target_sources(daubrix_shell PRIVATE ${PROJECT_SOURCE_DIR}/platform/windows/src/shell/OX_DownloadPage.cpp)
  daubrix_test(shell_DownloadPage_test SOURCES ${PROJECT_SOURCE_DIR}/platform/windows/tests/shell/DownloadPage_test.cpp
    LIBS daubrix_shell LABELS shell)
  target_link_libraries(daubrix_shell PRIVATE winhttp shlwapi)
  daubrix_test(shell_WinHttpProxy_test SOURCES ${PROJECT_SOURCE_DIR}/platform/windows/tests/shell/WinHttpProxy_test.cpp
    LIBS daubrix_shell LABELS shell)
  # Under wine: the DLL loaded as the host loads it.
  daubrix_test(shell_Tavrin_dll_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/win/Tavrin_dll_test.cpp
    LIBS daubrix_sdk LABELS shell)
  add_dependencies(shell_Tavrin_dll_test Daubrix)
  # Through the headless host: the tool icons beside the DLL.
  daubrix_test(shell_Tavrin_tool_icons_dll_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/win/Tavrin_tool_icons_dll_test.cpp
    LIBS daubrix_shell aehost_testing LABELS shell)
  target_include_directories(shell_Tavrin_tool_icons_dll_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)
  add_dependencies(shell_Tavrin_tool_icons_dll_test Daubrix)
  # The update check through WinHTTP against a service of the test's own on 127.0.0.1.
  daubrix_test(shell_Tavrin_update_check_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/Tavrin_update_check_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/win/HeldThreadStarts.cpp
    LIBS daubrix_shell aehost_testing ws2_32 LABELS shell)
  target_include_directories(shell_Tavrin_update_check_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)
  add_dependencies(shell_Tavrin_update_check_test Daubrix)
  # The fill on the monitor's stores, as natively.
  daubrix_test(shell_Tavrin_bucket_fill_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/Tavrin_bucket_fill_test.cpp
    LIBS daubrix_shell aehost_testing LABELS shell)
  add_dependencies(shell_Tavrin_bucket_fill_test Daubrix Daubrix_monitor)
  # The brush cursor as the Win32 cursor Daubrix.dll shows over a composition window.
  daubrix_test(shell_Tavrin_brush_cursor_dll_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/win/Tavrin_brush_cursor_dll_test.cpp
    LIBS daubrix_shell aehost_testing LABELS shell)
  target_include_directories(shell_Tavrin_brush_cursor_dll_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)
  add_dependencies(shell_Tavrin_brush_cursor_dll_test Daubrix Daubrix_monitor)
  # The pen window's class through Daubrix.dll's global setup and setdown, beside the stand-in WinTab driver.
  daubrix_test(shell_Tavrin_pen_window_dll_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/win/Tavrin_pen_window_dll_test.cpp
    LIBS daubrix_shell aehost_testing tavrin_wintab_client LABELS shell pen)
  target_include_directories(shell_Tavrin_pen_window_dll_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)
  add_dependencies(shell_Tavrin_pen_window_dll_test Daubrix wintab32_test_driver)
  set_tests_properties(shell_Tavrin_pen_window_dll_test PROPERTIES
    ENVIRONMENT "WINEDLLOVERRIDES=wintab32=n\\;mscoree,mshtml=")
  # The brush gallery and capture as paint in the Windows tree, on the monitor's stores.
  daubrix_test(shell_Tavrin_brush_grabs_dll_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/win/Tavrin_brush_grabs_dll_test.cpp
    LIBS daubrix_shell aehost_testing LABELS shell)
  target_include_directories(shell_Tavrin_brush_grabs_dll_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)
  add_dependencies(shell_Tavrin_brush_grabs_dll_test Daubrix Daubrix_monitor)
else()
  # Through the headless host: the dispatch with seams, and the real Daubrix.so.
  foreach(unit Tavrin_dispatch Tavrin_plugin Tavrin_params_setup Tavrin_session Tavrin_arb_handlers Tavrin_project Tavrin_global_setup
               Tavrin_keyframes Tavrin_event Tavrin_stroke_frames Tavrin_bucket_fill GlimmetScratch)
    daubrix_test(shell_${unit}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/${unit}_test.cpp
      LIBS daubrix_shell aehost_testing daubrix_lodepng LABELS shell)
    add_dependencies(shell_${unit}_test Daubrix)
  endforeach()
  # The smart-render pair with paint data files and keyframes, the monitor holding the stores.
  daubrix_test(shell_Tavrin_smart_render_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/render/Tavrin_smart_render_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/render/SmartRenderFixture.cpp
    LIBS daubrix_shell aehost_testing tavrin_paint_entities LABELS shell)
  add_dependencies(shell_Tavrin_smart_render_test Daubrix Daubrix_monitor)
  # A render thread's first-event step against the UI thread's gallery changes.
  daubrix_lock_tests(shell_Tavrin_smart_render_test)
  daubrix_test(shell_Tavrin_pass_inputs_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/render/Tavrin_pass_inputs_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/render/SmartRenderFixture.cpp
    LIBS daubrix_shell aehost_testing tavrin_paint_entities LABELS shell)
  add_dependencies(shell_Tavrin_pass_inputs_test Daubrix Daubrix_monitor)
  # The script panels played in the host's script engine, with the monitor's bridge.
  daubrix_test(shell_Tavrin_panel_exchange_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/Tavrin_panel_exchange_test.cpp
    LIBS daubrix_shell aehost_testing LABELS shell)
  add_dependencies(shell_Tavrin_panel_exchange_test Daubrix Daubrix_monitor)
  # The update check against a service of the test's own on 127.0.0.1.
  daubrix_test(shell_Tavrin_update_check_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/Tavrin_update_check_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/UnansweredResolver.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/ThreadStarts.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/FailingHeap.cpp
    LIBS daubrix_shell aehost_testing ${CMAKE_DL_LIBS} LABELS shell)
  add_dependencies(shell_Tavrin_update_check_test Daubrix)
  # The test's own resolver stands in for the C library's, for libcurl inside Daubrix.so too.
  target_link_options(shell_Tavrin_update_check_test PRIVATE -Wl,--export-dynamic-symbol=getaddrinfo)
  # So do its thread starts and its heap (not under a sanitizer, which owns both).
  if(NOT DAUBRIX_SANITIZE)
    target_link_options(shell_Tavrin_update_check_test PRIVATE -Wl,--export-dynamic-symbol=pthread_create
                        -Wl,--export-dynamic-symbol=malloc)
  endif()
  # The system's proxy settings, set as the network preferences set them.
  target_link_libraries(shell_Tavrin_update_check_test PRIVATE daubrix_macos)
  target_include_directories(shell_Tavrin_update_check_test PRIVATE ${PROJECT_SOURCE_DIR}/sdk/macos/tests)
  # Global setup borrows the monitor's stores.
  add_dependencies(shell_Tavrin_global_setup_test Daubrix_monitor)
  add_dependencies(shell_Tavrin_stroke_frames_test Daubrix_monitor)
  add_dependencies(shell_Tavrin_bucket_fill_test Daubrix_monitor)
  # A stroke from the brush's lifecycle into a paint keyframe and its data file.
  daubrix_test(shell_Tavrin_stroke_paint_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/Tavrin_stroke_paint_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/StrokePaintProbe.cpp
    LIBS daubrix_shell tavrin_brush_stroke aehost_testing daubrix_lodepng LABELS shell)
  add_dependencies(shell_Tavrin_stroke_paint_test Daubrix Daubrix_monitor)
  # The pen client at global setup against the real tablet server.
  daubrix_test(shell_Tavrin_pen_client_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/Tavrin_pen_client_test.cpp
    LIBS daubrix_shell aehost_testing pen_helper_testkit LABELS shell pen)
  target_include_directories(shell_Tavrin_pen_client_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../ui/tests)
  add_dependencies(shell_Tavrin_pen_client_test Daubrix)
  # Strokes painted in a composition window through the host's events and the system pointer.
  daubrix_test(shell_Tavrin_comp_brush_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/Tavrin_comp_brush_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/StrokePaintProbe.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/FailingHeap.cpp
    LIBS daubrix_shell aehost_testing daubrix_lodepng LABELS shell)
  add_dependencies(shell_Tavrin_comp_brush_test Daubrix Daubrix_monitor)
  # The test's heap stands in for the C library's, for Daubrix.so too (not under a sanitizer, which owns it).
  if(NOT DAUBRIX_SANITIZE)
    target_link_options(shell_Tavrin_comp_brush_test PRIVATE -Wl,--export-dynamic-symbol=malloc
                        -Wl,--export-dynamic-symbol=calloc)
  endif()
  # A PNG brush across a saved project and a restart of the host.
  daubrix_test(shell_Tavrin_png_brush_reopen_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/Tavrin_png_brush_reopen_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/StrokePaintProbe.cpp
    LIBS daubrix_shell aehost_testing daubrix_lodepng LABELS shell)
  add_dependencies(shell_Tavrin_png_brush_reopen_test Daubrix Daubrix_monitor)
  # The keyframe supervisor's thread, the update check's thread, and the rasterization and storage threads
  # of strokes painted through Daubrix.so, against the host's thread: each guards what it shares with a lock.
  daubrix_lock_tests(shell_Tavrin_event_test shell_Tavrin_update_check_test shell_Tavrin_comp_brush_test)
  # The stroke fixture gives each test a session of its own.
  foreach(test shell_Tavrin_stroke_frames_test shell_Tavrin_stroke_paint_test shell_Tavrin_comp_brush_test
          shell_Tavrin_bucket_fill_test shell_Tavrin_png_brush_reopen_test)
    target_include_directories(${test} PRIVATE ${PROJECT_SOURCE_DIR}/sdk/macos/tests)
  endforeach()
endif()

# The composition-buffer grabs from a press in a composition window to what it asked for, the monitor
# serving them on its idle call, in both trees.
daubrix_test(shell_Tavrin_comp_grabs_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/Tavrin_comp_grabs_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/StrokePaintProbe.cpp
  LIBS daubrix_shell aehost_testing LABELS shell)
add_dependencies(shell_Tavrin_comp_grabs_test Daubrix Daubrix_monitor)
if(NOT DAUBRIX_WINDOWS)
  target_include_directories(shell_Tavrin_comp_grabs_test PRIVATE ${PROJECT_SOURCE_DIR}/sdk/macos/tests)
endif()
