# One helper per kind of target, so a new library, plug-in, test or benchmark takes a line or two.
#
#   daubrix_library(name SOURCES ... [PUBLIC_INCLUDE dir...] [LIBS ...])   static, host-free or glue
#   daubrix_plugin(name SOURCES ... [LIBS ...])        shared library in build/plugins, no "lib" prefix
#   daubrix_executable(name SOURCES ... [LIBS ...])    program in build/bin
#   daubrix_test(name SOURCES ... [LIBS ...] [LABELS ...])   GoogleTest program run by ctest
#   daubrix_bench(name SOURCES ... [LIBS ...])         Google Benchmark program, run by `make bench`
#   daubrix_vector_source(target label source entry options...)   one file of target built for wider vectors
#   daubrix_fuzz_target(name SOURCES ... [LIBS ...] REGRESSIONS dir [SEEDS ... | SEED_FOLDERS ...])   see below

set(DAUBRIX_BIN_DIR "${CMAKE_BINARY_DIR}/bin")
set(DAUBRIX_PLUGIN_DIR "${CMAKE_BINARY_DIR}/plugins")
set(DAUBRIX_TEST_DIR "${CMAKE_BINARY_DIR}/tests")
set(DAUBRIX_BENCH_DIR "${CMAKE_BINARY_DIR}/bench")

set(DAUBRIX_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

if(DAUBRIX_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(DAUBRIX_SANITIZE STREQUAL "fuzzer")
  # The tree tools/run-fuzz builds with clang: every library instrumented for libFuzzer's coverage, the fuzz
  # targets alone linked with its driver. -O1 as libFuzzer's own guide advises: fast, with usable stacks.
  add_compile_options(-O1 -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(DAUBRIX_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

function(_daubrix_parse prefix)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBS;PUBLIC_INCLUDE;LABELS;DEFINES")
  foreach(key SOURCES LIBS PUBLIC_INCLUDE LABELS DEFINES)
    set(${prefix}_${key} "${arg_${key}}" PARENT_SCOPE)
  endforeach()
endfunction()

function(_daubrix_common target)
  target_compile_options(${target} PRIVATE ${DAUBRIX_WARNINGS})
endfunction()

function(daubrix_library name)
  _daubrix_parse(a ${ARGN})
  add_library(${name} STATIC ${a_SOURCES})
  _daubrix_common(${name})
  if(a_PUBLIC_INCLUDE)
    target_include_directories(${name} PUBLIC ${a_PUBLIC_INCLUDE})
  endif()
  target_link_libraries(${name} PUBLIC ${a_LIBS})
  target_compile_definitions(${name} PUBLIC ${a_DEFINES})
endfunction()

function(daubrix_plugin name)
  _daubrix_parse(a ${ARGN})
  add_library(${name} SHARED ${a_SOURCES})
  _daubrix_common(${name})
  target_link_libraries(${name} PRIVATE ${a_LIBS})
  target_compile_definitions(${name} PRIVATE ${a_DEFINES})
  # Plug-ins export only their entry points; everything else stays inside the module.
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY "${DAUBRIX_PLUGIN_DIR}"
    RUNTIME_OUTPUT_DIRECTORY "${DAUBRIX_PLUGIN_DIR}")
  if(NOT DAUBRIX_WINDOWS)
    # Code from static libraries stays inside too, so two plug-ins never bind to each other's copies.
    target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
    # clang links its sanitizer runtime into the fuzz program only, so a plug-in there has undefined ones.
    if(NOT DAUBRIX_SANITIZE STREQUAL "fuzzer")
      target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
  else()
    # A plug-in is dropped into the host's folder alone: no mingw runtime DLLs beside it.
    target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
  endif()
endfunction()

function(daubrix_executable name)
  _daubrix_parse(a ${ARGN})
  add_executable(${name} ${a_SOURCES})
  _daubrix_common(${name})
  target_link_libraries(${name} PRIVATE ${a_LIBS})
  target_compile_definitions(${name} PRIVATE ${a_DEFINES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${DAUBRIX_BIN_DIR}")
endfunction()

# The tests that replay the inputs fuzz targets kept (named *FuzzRegressions_test or *fuzz_regressions_test):
# label fuzz-replay, and built together by daubrix-fuzz-replays, which `make test` builds again under the
# address and undefined-behaviour sanitizers in a tree of their own.
add_custom_target(daubrix-fuzz-replays)
function(_daubrix_fuzz_replay name)
  if(name MATCHES "(FuzzRegressions|fuzz_regressions)_test$")
    set_property(TEST ${name} APPEND PROPERTY LABELS fuzz-replay)
    add_dependencies(daubrix-fuzz-replays ${name})
  endif()
endfunction()

# The tests that guard a lock shared by threads: label locks, and built together by daubrix-lock-tests, which
# `make test` builds again under ThreadSanitizer in a tree of their own. There a step that skips a lock is a
# reported race; in a plain build it is at most a chance hang. Called where the tests are added.
add_custom_target(daubrix-lock-tests)
function(daubrix_lock_tests)
  foreach(name IN LISTS ARGN)
    set_property(TEST ${name} APPEND PROPERTY LABELS locks)
    add_dependencies(daubrix-lock-tests ${name})
  endforeach()
endfunction()

# Tests see these definitions: where the plug-ins and fixtures are, so no test guesses a path, and in sanitizer
# builds DAUBRIX_SANITIZED_BUILD, for fixtures that scale down to what an instrumented run can take.
function(daubrix_test name)
  _daubrix_parse(a ${ARGN})
  add_executable(${name} ${a_SOURCES})
  _daubrix_common(${name})
  target_link_libraries(${name} PRIVATE ${a_LIBS} GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/foundation/tests/support)
  target_compile_definitions(${name} PRIVATE ${a_DEFINES}
    $<$<BOOL:${DAUBRIX_SANITIZE}>:DAUBRIX_SANITIZED_BUILD=1>
    DAUBRIX_PLUGIN_DIR="${DAUBRIX_PLUGIN_DIR}"
    DAUBRIX_BIN_DIR="${DAUBRIX_BIN_DIR}"
    DAUBRIX_FIXTURES_DIR="${DAUBRIX_FIXTURES_DIR}"
    DAUBRIX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${DAUBRIX_TEST_DIR}")
  if(DAUBRIX_WINDOWS)
    # Static runtime so wine needs no mingw DLLs beside the test.
    target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  # Sanitized Debug builds run the same tests several times slower, the oracle tests most of all.
  if(DAUBRIX_SANITIZE)
    set_tests_properties(${name} PROPERTIES TIMEOUT 1800)
  else()
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  endif()
  if(a_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${a_LABELS}")
  endif()
  _daubrix_fuzz_replay(${name})
endfunction()

function(daubrix_bench name)
  if(NOT TARGET benchmark::benchmark)
    return()
  endif()
  _daubrix_parse(a ${ARGN})
  add_executable(${name} ${a_SOURCES})
  _daubrix_common(${name})
  target_link_libraries(${name} PRIVATE ${a_LIBS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE ${a_DEFINES}
    DAUBRIX_FIXTURES_DIR="${DAUBRIX_FIXTURES_DIR}"
    DAUBRIX_PLUGIN_DIR="${DAUBRIX_PLUGIN_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${DAUBRIX_BENCH_DIR}")
  # What `make bench` builds: the benchmark programs and what they link or load, no test program.
  if(TARGET daubrix-benchmarks)
    add_dependencies(daubrix-benchmarks ${name})
  endif()
endfunction()

# One source of a target built for a wider instruction set (options such as -mavx2), its entry chosen at run
# time where the CPU has it. No contraction into fused multiply-adds: every build rounds as the SSE one.
# Optimised in every build type: unoptimised, its inline helpers and library templates would be emitted as
# weak copies built for wider vectors, and the linker could keep those for callers on any CPU. A test checks
# that the object defines no shared symbol but the entry (a qualified function name, or several separated by
# commas).
function(daubrix_vector_source target label source entry)
  set(options ${ARGN} -ffp-contract=off $<$<CONFIG:Debug>:-O3>)
  if(DAUBRIX_WINDOWS)
    # Windows keeps the stack 16-byte aligned only; the assembler makes GCC's aligned 32-byte spills unaligned.
    list(APPEND options -Wa,-muse-unaligned-vector-move)
  endif()
  target_sources(${target} PRIVATE ${source})
  set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "${options}")
  if(NOT DAUBRIX_WINDOWS)
    get_filename_component(unit ${source} NAME_WE)
    add_test(NAME ${label}_${unit}_symbols
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DENTRY=${entry}
        "-DOBJECT=$<FILTER:$<TARGET_OBJECTS:${target}>,INCLUDE,/${unit}[.]>"
        -P ${CMAKE_SOURCE_DIR}/cmake/OnlyEntrySymbols.cmake)
    set_tests_properties(${label}_${unit}_symbols PROPERTIES LABELS ${label})
  endif()
endfunction()

# A fuzz target: its entry point (LLVMFuzzerTestOneInput) and what it links, as the object library
# <name>_code that the test replaying its kept inputs links too, so the two never drift apart.
#   daubrix_fuzz_target(name SOURCES ... [LIBS ...] [INCLUDES ...] [DEFINES ...] REGRESSIONS dir
#                       [SEEDS sources... [SEED_LIBS ...] [SEED_ARGS ...]] [SEED_FOLDERS dir...])
# The program <name> lands in build/fuzz. In the libFuzzer tree (DAUBRIX_SANITIZE=fuzzer, built by
# tools/run-fuzz) it is the fuzzer; in every other tree it is linked against a small main that runs the
# entry point once per file it is given, so a normal build compiles and links every target. SEEDS builds
# <name>_seeds, a program that writes the first inputs into the folder it is given (then SEED_ARGS);
# SEED_FOLDERS names folders of real files taken as they are. Each target is one line of
# build/fuzz/targets.txt, which tools/run-fuzz reads: name|regressions|seed program and its arguments (after
# the folder)|seed folders.
set(DAUBRIX_FUZZ_DIR "${CMAKE_BINARY_DIR}/fuzz")
add_custom_target(daubrix-fuzz-targets)
if(NOT DAUBRIX_WINDOWS)
  file(WRITE "${DAUBRIX_FUZZ_DIR}/targets.txt" "")
  if(NOT DAUBRIX_SANITIZE STREQUAL "fuzzer")
    add_library(daubrix_fuzz_files_main OBJECT ${CMAKE_SOURCE_DIR}/tools/fuzz/FuzzFilesMain.cpp)
  endif()
endif()

function(daubrix_fuzz_target name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "REGRESSIONS"
    "SOURCES;LIBS;INCLUDES;DEFINES;SEEDS;SEED_LIBS;SEED_ARGS;SEED_FOLDERS")
  add_library(${name}_code OBJECT ${arg_SOURCES})
  _daubrix_common(${name}_code)
  target_link_libraries(${name}_code PUBLIC ${arg_LIBS})
  target_include_directories(${name}_code PUBLIC ${arg_INCLUDES})
  target_compile_definitions(${name}_code PRIVATE ${arg_DEFINES})
  # The Windows tree replays kept inputs under wine too, but fuzzes nothing.
  if(DAUBRIX_WINDOWS)
    return()
  endif()
  _daubrix_fuzz_program(${name} ${name}_code)
  add_dependencies(daubrix-fuzz-targets ${name})
  if(arg_SEEDS)
    add_executable(${name}_seeds ${arg_SEEDS})
    _daubrix_common(${name}_seeds)
    target_link_libraries(${name}_seeds PRIVATE ${arg_LIBS} ${arg_SEED_LIBS})
    target_include_directories(${name}_seeds PRIVATE ${arg_INCLUDES})
    target_compile_definitions(${name}_seeds PRIVATE ${arg_DEFINES})
    set_target_properties(${name}_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${DAUBRIX_FUZZ_DIR}")
    add_dependencies(daubrix-fuzz-targets ${name}_seeds)
  endif()
  set(seedCommand "")
  if(arg_SEEDS)
    list(JOIN arg_SEED_ARGS " " seedArgs)
    string(STRIP "${name}_seeds ${seedArgs}" seedCommand)
  endif()
  list(JOIN arg_SEED_FOLDERS " " seedFolders)
  file(APPEND "${DAUBRIX_FUZZ_DIR}/targets.txt" "${name}|${arg_REGRESSIONS}|${seedCommand}|${seedFolders}\n")
endfunction()

function(_daubrix_fuzz_program name code)
  add_executable(${name})
  _daubrix_common(${name})
  target_link_libraries(${name} PRIVATE ${code})
  if(DAUBRIX_SANITIZE STREQUAL "fuzzer")
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${name} PRIVATE daubrix_fuzz_files_main)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${DAUBRIX_FUZZ_DIR}")
endfunction()
