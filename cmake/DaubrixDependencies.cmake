# Finds the Debian packages the build uses. The Windows (mingw-w64) tree has Debian builds of none of
# these libraries but zlib (libz-mingw-w64-dev); there GoogleTest is built from Debian's sources.
find_package(Threads REQUIRED)

if(DAUBRIX_WINDOWS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # The static library, so that plug-ins and tests need no zlib1.dll beside them.
  set(ZLIB_USE_STATIC_LIBS ON)
  find_package(ZLIB QUIET)
  # Duktape, the headless host's script engine, from the one source file Debian's duktape-dev ships.
  if(EXISTS /usr/share/duktape/duktape.c)
    add_library(daubrix_duktape STATIC /usr/share/duktape/duktape.c)
    target_include_directories(daubrix_duktape SYSTEM PUBLIC /usr/share/duktape)
    add_library(PkgConfig::DUKTAPE ALIAS daubrix_duktape)
  endif()
  # googletest's own build defines the GTest:: aliases.
  return()
endif()

find_package(GTest REQUIRED)
find_package(benchmark QUIET)
find_package(Boost 1.74 REQUIRED COMPONENTS thread chrono date_time system)
find_package(PkgConfig REQUIRED)
find_package(CURL QUIET)
find_package(ZLIB QUIET)
# Debian's libjpeg-dev (libjpeg-turbo): the JPEG decoder of the macOS image stand-in.
find_package(JPEG REQUIRED)
pkg_check_modules(CAIRO QUIET IMPORTED_TARGET cairo)
pkg_check_modules(DUKTAPE QUIET IMPORTED_TARGET duktape)
pkg_check_modules(OPENEXR QUIET IMPORTED_TARGET OpenEXR)
pkg_check_modules(MYPAINT QUIET IMPORTED_TARGET libmypaint)

find_library(DEFLATE_LIB deflate)
find_path(DEFLATE_INCLUDE libdeflate.h)
if(DEFLATE_LIB AND DEFLATE_INCLUDE)
  add_library(daubrix_deflate INTERFACE)
  target_link_libraries(daubrix_deflate INTERFACE ${DEFLATE_LIB})
  target_include_directories(daubrix_deflate INTERFACE ${DEFLATE_INCLUDE})
endif()

# Debian's libisal-dev (ISA-L): the data files' compressor where it is packaged.
find_library(ISAL_LIB isal)
find_path(ISAL_INCLUDE isa-l/igzip_lib.h)
if(ISAL_LIB AND ISAL_INCLUDE)
  add_library(daubrix_isal INTERFACE)
  target_link_libraries(daubrix_isal INTERFACE ${ISAL_LIB})
  target_include_directories(daubrix_isal INTERFACE ${ISAL_INCLUDE})
endif()

# Debian's liblodepng-dev ships the library and its header.
find_library(LODEPNG_LIB lodepng)
find_path(LODEPNG_INCLUDE lodepng.h)
if(LODEPNG_LIB AND LODEPNG_INCLUDE)
  add_library(daubrix_lodepng INTERFACE)
  target_link_libraries(daubrix_lodepng INTERFACE ${LODEPNG_LIB})
  target_include_directories(daubrix_lodepng INTERFACE ${LODEPNG_INCLUDE})
endif()
