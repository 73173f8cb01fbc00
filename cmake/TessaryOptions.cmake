# Common compile settings for the project's own targets.
add_library(tessary_options INTERFACE)
target_include_directories(tessary_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(tessary_options INTERFACE -Wall -Wextra)
if(TESSARY_WERROR)
  target_compile_options(tessary_options INTERFACE -Werror)
endif()

# Line tables only (-g1, for clang -gline-tables-only): every stack trace,
# sanitizer report and crash backtrace keeps its functions, files, lines and
# inlined frames; only a debugger's view of types and local variables goes.
# Full debug info is over a quarter of an optimised build's compile time, so
# the builds of ./test.sh use this; a build by hand keeps the full -g.
if(TESSARY_LINE_TABLES)
  add_compile_options(-g1)
endif()

if(TESSARY_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${_san})
  add_link_options(${_san})
endif()

if(TESSARY_TSAN)
  if(TESSARY_SANITIZE)
    message(FATAL_ERROR "TESSARY_TSAN and TESSARY_SANITIZE exclude each other")
  endif()
  set(_tsan -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${_tsan})
  add_link_options(${_tsan})
endif()

if(TESSARY_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TESSARY_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  # Instrument everything for coverage; the fuzzer main is linked only into fuzz targets.
  # Every sanitizer report stops the run, so undefined behaviour fails like a crash.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# tessary_object_library(<name> <dir> [LIBS ...])
# An OBJECT library over every .cpp below <dir>; nothing is created when the
# folder holds no sources yet. Sets <name>_EXISTS in the parent scope.
function(tessary_object_library name dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(_srcs)
    add_library(${name} OBJECT ${_srcs})
    target_link_libraries(${name} PUBLIC tessary_options ${ARG_LIBS})
    set(${name}_EXISTS TRUE PARENT_SCOPE)
  else()
    set(${name}_EXISTS FALSE PARENT_SCOPE)
  endif()
endfunction()

# tessary_unity_build(<target> [SKIP <file>...])
# Compiles the target's sources in batches, one translation unit each
# (TESSARY_UNITY_BUILD): the headers, Qt's above all, are read once a batch.
# Files of one batch share their file-local names, so the target's files must
# compile as one: a file whose anonymous-namespace or static names repeat
# another file's of the target goes after SKIP (relative to the calling
# folder) and compiles on its own. -DTESSARY_UNITY_BATCH_SIZE=0 puts each
# target into one file, which shows every such clash at once. The test
# programs are not built this way: their files repeat helper names freely.
function(tessary_unity_build target)
  cmake_parse_arguments(ARG "" "" "SKIP" ${ARGN})
  if(NOT TESSARY_UNITY_BUILD OR NOT TARGET ${target})
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TESSARY_UNITY_BATCH_SIZE})
  if(ARG_SKIP)
    set_source_files_properties(${ARG_SKIP} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# tessary_test_pch(<target>)
# A test program of four files or more reads GoogleTest's and the standard
# library's headers once, from a precompiled header, instead of in every
# file (fewer files gain less than the header costs to make). Only outside
# headers go in, so that an edit of our own headers rebuilds no more than it
# did. Left out where ccache compiles: it cannot cache a file built over a
# precompiled header without settings of its own, and a warm cache is faster.
set(TESSARY_TEST_PCH_HEADERS <gtest/gtest.h> <algorithm> <atomic> <chrono> <condition_variable>
  <cstdint> <cstring> <fstream> <functional> <memory> <mutex> <string> <thread> <vector>)
function(tessary_test_pch target)
  get_target_property(_srcs ${target} SOURCES)
  list(FILTER _srcs INCLUDE REGEX "\\.cpp$")
  list(LENGTH _srcs _count)
  if(_count LESS 4 OR CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${TESSARY_TEST_PCH_HEADERS})
endfunction()

# tessary_test_timeout(<variable>)
# The time-out of one test of a test program, in seconds: 120, and 600 in
# the sanitizer builds, which run the code several times slower (and CI may
# give the tests two busy cores). For the programs that discover their tests
# themselves rather than through tessary_test.
function(tessary_test_timeout variable)
  set(_timeout 120)
  if(TESSARY_TSAN OR TESSARY_SANITIZE)
    set(_timeout 600)
  endif()
  set(${variable} ${_timeout} PARENT_SCOPE)
endfunction()

# tessary_test(<name> SOURCES ... LIBS ...)
# One GoogleTest executable; its tests are discovered by CTest.
function(tessary_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tessary_options tessary_test_support ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE TESSARY_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  tessary_test_pch(${name})
  tessary_test_timeout(_timeout)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${_timeout} LABELS ${name})
endfunction()

# tessary_fuzz(<name> SOURCES ... LIBS ...)
# A libFuzzer target (only in a TESSARY_FUZZ build). Seeds, when present, lie
# in tests/data/fuzz/<name>/; test.sh runs every target for a bounded time.
# The target fuzz_targets builds them all and only what they link.
function(tessary_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TESSARY_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tessary_options tessary_test_support ${ARG_LIBS} Threads::Threads)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  if(NOT TARGET fuzz_targets)
    add_custom_target(fuzz_targets)
  endif()
  add_dependencies(fuzz_targets ${name})
endfunction()
