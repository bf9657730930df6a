# Build helpers shared by every folder of the repository.
#
#   quorvel_add_subdirectories(<dir>...)     adds every child folder that has a CMakeLists.txt
#   add_module(<Name> ...)                an engine or Quorvel module: Public/ + Private/,
#                                             test support from Tests/Support, tests from Tests/
#   quorvel_win32_program(<Name> ...)         a Win32 program with its tests and test helpers
#   add_module_test(<Name> ...)                  one GoogleTest executable, each suite registered
#   quorvel_add_test_suites(<target> ...)     registers the suites of a GoogleTest executable
#   quorvel_benchmark(<Name> ...)             a Google Benchmark executable (release preset, built
#                                             by the target `benchmarks`)
#   quorvel_fuzz_target(<Name> ...)           a libFuzzer target (fuzz preset)
#   quorvel_precompile_headers(<target> ...)  precompiles the engine headers (and the test
#                                             framework) for a target's sources
#   quorvel_unity_build(<target>)             compiles a target's sources in groups of one folder
#   compile_sources_alone(<target> <sources>) sources of such a target that are compiled alone

include_guard(GLOBAL)
include(GoogleTest)

option(QUORVEL_SANITIZE "Build with address and undefined-behaviour sanitizers" OFF)
option(QUORVEL_BENCHMARKS "Build the benchmarks" OFF)
option(QUORVEL_FUZZ "Build the libFuzzer targets (clang only)" OFF)
option(QUORVEL_SHUFFLED_PASS "Also run every test executable whole, shuffled, twice in one process" OFF)

set(QUORVEL_ROOT "${CMAKE_SOURCE_DIR}")

# ccache with the repository root as base directory, so that clones share hits. Depend mode takes
# the headers from the compiler's dependency file instead of running the preprocessor a second
# time on every miss, and the settings go through env, which starts far faster than cmake -E env.
find_program(QUORVEL_CCACHE ccache)
find_program(QUORVEL_ENV env)
if(QUORVEL_CCACHE AND QUORVEL_ENV)
  set(_launcher "${QUORVEL_ENV}" "CCACHE_BASEDIR=${QUORVEL_ROOT}" CCACHE_NOHASHDIR=true CCACHE_DEPEND=true
      "${QUORVEL_CCACHE}")
  # Precompiled headers: a source that uses one is hashed with the header's binary, and the times
  # and build-time macros it records are not part of what the source compiles to.
  list(INSERT _launcher 1 CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime)
  set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()

# A precompiled header from clang records no time, so the compiler cache can store the sources that
# use it (the header's own object still differs between clones: it names the headers' full paths).
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND CMAKE_CXX_COMPILE_OPTIONS_CREATE_PCH -Xclang -fno-pch-timestamp)
endif()

# Debug information names paths relative to the root, so objects are identical across clones.
add_compile_options("-ffile-prefix-map=${QUORVEL_ROOT}/=")

# WITH_SANITIZERS tells engine modules that need a sanitizer exception, under a name of their own.
set(WITH_SANITIZERS ${QUORVEL_SANITIZE})
if(QUORVEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# clang links with lld where it is installed (`./quorvel setup` installs it): the debug, sanitised
# executables and libraries link several times faster than with the system's default linker.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT WIN32)
  find_program(QUORVEL_LLD ld.lld)
  if(QUORVEL_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

if(QUORVEL_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "The fuzz targets need clang (use the fuzz preset).")
endif()
if(QUORVEL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Warnings are errors for the project's own code (third-party code is built without these).
set(WARNING_FLAGS -Wall -Wextra -Werror)
# GCC 12 at -O3 reports impossible overlaps inside std::string concatenation (a known false
# positive in its own headers); the warning stays on everywhere else.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND WARNING_FLAGS -Wno-restrict)
endif()

# Test framework: Debian's installed library on Linux, Debian's sources built with the cross compiler
# for Windows.
if(WIN32)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/third_party/googletest" EXCLUDE_FROM_ALL SYSTEM)
  set(QUORVEL_GTEST_FRAMEWORK gtest gmock)
  set(QUORVEL_GTEST_LIBS ${QUORVEL_GTEST_FRAMEWORK} gtest_main)
else()
  find_package(GTest REQUIRED)
  set(QUORVEL_GTEST_FRAMEWORK GTest::gtest GTest::gmock)
  set(QUORVEL_GTEST_LIBS ${QUORVEL_GTEST_FRAMEWORK} GTest::gtest_main)
endif()

if(QUORVEL_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

# The tests a preset builds: ALL, or a list of module and program names ("Fuzz" stands for the
# replay of the fuzz corpora). The release preset lists a few, so CI does not compile every test
# twice.
set(QUORVEL_TESTS "ALL" CACHE STRING "Tests to build: ALL or a list of module names")

# Everything the preset's tests run: the test executables, the fuzz replays and what the end-to-end
# tests start. CI's optimised stage builds only this (./quorvel build release tests).
add_custom_target(tests)

function(_quorvel_tests_enabled _out _name)
  if(QUORVEL_TESTS STREQUAL "ALL" OR _name IN_LIST QUORVEL_TESTS)
    set(${_out} ON PARENT_SCOPE)
  else()
    set(${_out} OFF PARENT_SCOPE)
  endif()
endfunction()

function(quorvel_add_subdirectories)
  foreach(_parent IN LISTS ARGN)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${_parent}/CMakeLists.txt")
      add_subdirectory("${_parent}")
      continue()
    endif()
    file(GLOB _children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/${_parent}/*")
    list(SORT _children)
    foreach(_child IN LISTS _children)
      if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${_child}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt")
        add_subdirectory("${_child}")
      endif()
    endforeach()
  endforeach()
endfunction()

# quorvel_precompile_headers(<target> [TESTS])
# The engine headers most sources include (cmake/Precompiled/QuorvelPrecompiled.h, each group only
# where the target can include it) are parsed once for the target; TESTS adds the test framework.
# Parsing them is most of the compile of a typical source, so a target of a few sources gains; a
# smaller one would spend more on the header than it saves.
set(QUORVEL_PRECOMPILE_MIN_SOURCES 3 CACHE STRING "Sources a target needs to get precompiled headers")
# The optimised build compiles each source as written, so the benchmarks measure the code as it
# always was (with the headers forced in, gcc inlines differently and warns where it did not). The
# Windows cross build takes none either: its programs include few engine headers, and loading the
# mingw compiler's large precompiled header made its build about a tenth slower.
function(quorvel_precompile_headers _target)
  cmake_parse_arguments(ARG "TESTS" "" "" ${ARGN})
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug" OR WIN32)
    return()
  endif()
  get_target_property(_sources ${_target} SOURCES)
  set(_compiled 0)
  foreach(_source IN LISTS _sources)
    get_source_file_property(_header_only "${_source}" HEADER_FILE_ONLY)
    if(_source MATCHES "\\.(cpp|cc|cxx)$" AND NOT _header_only)
      math(EXPR _compiled "${_compiled} + 1")
    endif()
  endforeach()
  if(_compiled LESS QUORVEL_PRECOMPILE_MIN_SOURCES)
    return()
  endif()
  set(_header QuorvelPrecompiled.h)
  if(ARG_TESTS)
    set(_header QuorvelPrecompiledTests.h)
  endif()
  target_precompile_headers(${_target} PRIVATE
    "$<$<COMPILE_LANGUAGE:CXX>:${QUORVEL_ROOT}/cmake/Precompiled/${_header}>")
endfunction()

# quorvel_unity_build(<target>)
# The debug build compiles a target's sources in groups, each group one translation unit: what the
# sources of a group include and instantiate is compiled once for the group instead of once per
# source, which roughly halves the compile of a test folder. A group holds sources of one folder
# only (an area's files share their texts' names), at most QUORVEL_UNITY_SOURCES of them, split
# evenly over the folder's sorted files, so that a new file moves only its own folder's groups.
# Generated sources, a source with compile settings of its own and one named by
# compile_sources_alone are compiled alone. The optimised and Windows builds compile each source as
# written, like the precompiled headers.
set(QUORVEL_UNITY_SOURCES 8 CACHE STRING "Sources of one folder compiled together in the debug build (1: each alone)")
function(quorvel_unity_build _target)
  # Grouped when the folder's CMakeLists.txt is done, so that it can still name sources to compile
  # alone.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _quorvel_unity_groups [[${_target}]])")
endfunction()

# compile_sources_alone(<target> <sources...>)
# Sources (relative to the folder) that are compiled alone: their file-scope names clash with a
# neighbour's in the same group. They keep their place in the folder's order, so the other groups
# stay as they are.
function(compile_sources_alone _target)
  if(TARGET ${_target})
    set_property(TARGET ${_target} APPEND PROPERTY UNITY_ALONE_SOURCES ${ARGN})
  endif()
endfunction()

function(_quorvel_unity_groups _target)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug" OR WIN32 OR QUORVEL_FUZZ OR QUORVEL_UNITY_SOURCES LESS 2)
    return()
  endif()
  get_target_property(_sources ${_target} SOURCES)
  get_target_property(_alone ${_target} UNITY_ALONE_SOURCES)
  set(_dirs)
  foreach(_source IN LISTS _sources)
    if(NOT _source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${_source}")
      set(_source "${CMAKE_CURRENT_SOURCE_DIR}/${_source}")
    endif()
    get_source_file_property(_header_only "${_source}" HEADER_FILE_ONLY)
    file(RELATIVE_PATH _relative "${CMAKE_CURRENT_SOURCE_DIR}" "${_source}")
    if(_header_only OR _relative MATCHES "^\\.\\.")
      continue()
    endif()
    get_filename_component(_dir "${_relative}" DIRECTORY)
    string(MAKE_C_IDENTIFIER "g_${_dir}" _key)
    if(NOT _key IN_LIST _dirs)
      list(APPEND _dirs ${_key})
      set(_in_${_key})
    endif()
    list(APPEND _in_${_key} "${_relative}")
  endforeach()
  foreach(_key IN LISTS _dirs)
    list(SORT _in_${_key})
    list(LENGTH _in_${_key} _count)
    math(EXPR _groups "(${_count} + ${QUORVEL_UNITY_SOURCES} - 1) / ${QUORVEL_UNITY_SOURCES}")
    set(_index 0)
    foreach(_relative IN LISTS _in_${_key})
      math(EXPR _group "${_index} * ${_groups} / ${_count}")
      math(EXPR _index "${_index} + 1")
      if(NOT _relative IN_LIST _alone)
        set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/${_relative}" PROPERTIES
          UNITY_GROUP "${_key}_${_group}")
      endif()
    endforeach()
  endforeach()
  set_target_properties(${_target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

function(_quorvel_sources _out _dir)
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS "${_dir}/*.cpp" "${_dir}/*.c")
  list(SORT _files)
  set(${_out} ${_files} PARENT_SCOPE)
endfunction()

# quorvel_add_test_suites(<target> [PREFIX <name>] [WORKING_DIRECTORY <dir>] [SHUFFLED_RUNS <n>]
#                         [PROPERTIES <name value>...])
# Registers every suite of a GoogleTest executable as one CTest test named <prefix>.<suite> (the
# prefix defaults to the target's name without "Tests"). The suites are listed when CTest starts,
# again only after the executable changed. One test is run with the executable itself:
# <executable> --gtest_filter=<Suite>.<Test>.
# SHUFFLED_RUNS n (1 or 2) adds the test <prefix>:shuffled, labelled Shuffled: the whole executable
# in one process, --gtest_shuffle --gtest_repeat=<n>, after its suites have run (never beside them,
# so a test never meets its own files in another process).
function(quorvel_add_test_suites _target)
  cmake_parse_arguments(ARG "" "PREFIX;WORKING_DIRECTORY;SHUFFLED_RUNS" "PROPERTIES" ${ARGN})
  set(_prefix "${ARG_PREFIX}")
  if(NOT _prefix)
    string(REGEX REPLACE "Tests$" "" _prefix "${_target}")
  endif()
  set(_dir "${ARG_WORKING_DIRECTORY}")
  if(NOT _dir)
    set(_dir "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  set(_suites "${CMAKE_CURRENT_BINARY_DIR}/${_target}_suites.cmake")
  set(_include "${CMAKE_CURRENT_BINARY_DIR}/${_target}_include.cmake")
  set(_exe "$<TARGET_FILE:${_target}>")
  string(CONCAT _content
    "if(EXISTS [==[${_exe}]==])\n"
    "  if(NOT EXISTS [==[${_suites}]==] OR NOT [==[${_suites}]==] IS_NEWER_THAN [==[${_exe}]==] OR\n"
    "     NOT [==[${_suites}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\" OR\n"
    "     NOT [==[${_suites}]==] IS_NEWER_THAN [==[${QUORVEL_ROOT}/cmake/QuorvelTestSuites.cmake]==])\n"
    "    set(SUITES_EXECUTABLE [==[${_exe}]==])\n"
    "    set(SUITES_EMULATOR [==[${CMAKE_CROSSCOMPILING_EMULATOR}]==])\n"
    "    set(SUITES_WORKING_DIR [==[${_dir}]==])\n"
    "    set(SUITES_PREFIX [==[${_prefix}]==])\n"
    "    set(SUITES_PROPERTIES [==[${ARG_PROPERTIES}]==])\n"
    "    set(SUITES_SHUFFLED_RUNS [==[${ARG_SHUFFLED_RUNS}]==])\n"
    "    set(SUITES_TIMEOUT 120)\n"
    "    set(SUITES_FILE [==[${_suites}]==])\n"
    "    include([==[${QUORVEL_ROOT}/cmake/QuorvelTestSuites.cmake]==])\n"
    "  endif()\n"
    "  include([==[${_suites}]==])\n"
    "else()\n"
    "  add_test([==[${_prefix}.NOT_BUILT]==] [==[${_target}_NOT_BUILT]==])\n"
    "endif()\n")
  file(GENERATE OUTPUT "${_include}" CONTENT "${_content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_include}")
endfunction()

# Test sources that name TEST_DATA_DIR get it as the folder's Tests/Data, compiled in so that a test
# executable run by hand finds its data as under CTest. Only those sources carry the path, so the
# other objects stay identical across clones for the compiler cache.
function(_quorvel_test_data_dir)
  foreach(_source IN LISTS ARGN)
    file(STRINGS "${_source}" _uses REGEX "TEST_DATA_DIR" LIMIT_COUNT 1)
    if(_uses)
      set_property(SOURCE "${_source}" APPEND PROPERTY COMPILE_DEFINITIONS
        "TEST_DATA_DIR=\"${CMAKE_CURRENT_SOURCE_DIR}/Tests/Data\"")
    endif()
  endforeach()
endfunction()

# add_module_test(<Name> SOURCES <files...> [DEPS <targets...>] [LABELS <labels...>]
#                 [SHUFFLED_RUNS <0|1|2>])
# One GoogleTest executable, its suites registered with CTest. Nothing is made when QUORVEL_TESTS
# leaves out <Name> without "Tests". With QUORVEL_SHUFFLED_PASS the whole executable also runs
# shuffled in one process, SHUFFLED_RUNS times (default 2; 1 for an executable whose tests take
# many minutes).
function(add_module_test _name)
  cmake_parse_arguments(ARG "" "SHUFFLED_RUNS" "SOURCES;DEPS;LABELS" ${ARGN})
  string(REGEX REPLACE "Tests$" "" _module "${_name}")
  _quorvel_tests_enabled(_enabled "${_module}")
  if(NOT _enabled)
    return()
  endif()
  add_executable(${_name} ${ARG_SOURCES})
  add_dependencies(tests ${_name})
  target_compile_options(${_name} PRIVATE ${WARNING_FLAGS})
  _quorvel_test_data_dir(${ARG_SOURCES})
  target_link_libraries(${_name} PRIVATE ${ARG_DEPS} ${QUORVEL_GTEST_LIBS})
  quorvel_precompile_headers(${_name} TESTS)
  quorvel_unity_build(${_name})
  set(_props)
  if(ARG_LABELS)
    list(APPEND _props LABELS "${ARG_LABELS}")
  endif()
  set(_runs 0)
  if(QUORVEL_SHUFFLED_PASS)
    set(_runs 2)
    if(DEFINED ARG_SHUFFLED_RUNS)
      set(_runs ${ARG_SHUFFLED_RUNS})
    endif()
  endif()
  quorvel_add_test_suites(${_name} SHUFFLED_RUNS ${_runs} PROPERTIES ${_props})
endfunction()

# add_module(<Name> [DEPS <public targets...>] [PRIVATE_DEPS <targets...>]
#                [TEST_DEPS <targets...>] [STATIC] [TESTS_SHUFFLED_RUNS <0|1|2>])
# Public/ is the interface; Private/ is the rest. Tests/Support/ becomes <Name>TestSupport and
# every other .cpp below Tests/ (area folders included, Helpers/ excluded) becomes <Name>Tests
# (TESTS_SHUFFLED_RUNS: see add_module_test's SHUFFLED_RUNS).
function(add_module _name)
  cmake_parse_arguments(ARG "STATIC" "TESTS_SHUFFLED_RUNS" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  set(_dir "${CMAKE_CURRENT_SOURCE_DIR}")
  _quorvel_sources(_private "${_dir}/Private")
  _quorvel_sources(_public "${_dir}/Public")
  set(_kind SHARED)
  if(ARG_STATIC)
    set(_kind STATIC)
  endif()
  add_library(${_name} ${_kind} ${_private} ${_public})
  string(TOUPPER "${_name}_API" _api)
  target_compile_definitions(${_name} PUBLIC "${_api}=")
  target_compile_options(${_name} PRIVATE ${WARNING_FLAGS})
  if(EXISTS "${_dir}/Public")
    target_include_directories(${_name} PUBLIC "${_dir}/Public")
  endif()
  if(EXISTS "${_dir}/Private")
    target_include_directories(${_name} PRIVATE "${_dir}/Private")
  endif()
  target_link_libraries(${_name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  quorvel_precompile_headers(${_name})
  # The engine's libraries compile each source alone: their names made at start-up are made in
  # the order of their objects, and the first spelling of a name is the one the process prints
  # (pin categories and pin names differ only in case, and digests read them).
  string(FIND "${_dir}/" "${QUORVEL_ROOT}/Engine/" _engine)
  if(NOT _engine EQUAL 0)
    quorvel_unity_build(${_name})
  endif()

  if(EXISTS "${_dir}/Tests/Support")
    _quorvel_sources(_support "${_dir}/Tests/Support")
    # Built only for what links it: the module's tests, other modules' tests, benchmarks.
    add_library(${_name}TestSupport STATIC EXCLUDE_FROM_ALL ${_support})
    _quorvel_test_data_dir(${_support})
    target_compile_options(${_name}TestSupport PRIVATE ${WARNING_FLAGS})
    target_include_directories(${_name}TestSupport PUBLIC "${_dir}/Tests/Support")
    if(EXISTS "${_dir}/Private")
      target_include_directories(${_name}TestSupport PUBLIC "${_dir}/Private")
    endif()
    # The test main comes with the test executable, so a fuzz target or a benchmark can link the
    # support library too.
    target_link_libraries(${_name}TestSupport PUBLIC ${_name} ${ARG_TEST_DEPS} ${QUORVEL_GTEST_FRAMEWORK})
    quorvel_precompile_headers(${_name}TestSupport TESTS)
    quorvel_unity_build(${_name}TestSupport)
    set(_support_target ${_name}TestSupport)
  endif()

  # Tests may sit in area folders; Support/ is the support library and Helpers/ holds helper programs.
  file(GLOB_RECURSE _tests CONFIGURE_DEPENDS "${_dir}/Tests/*.cpp")
  list(FILTER _tests EXCLUDE REGEX "/Tests/(Support|Helpers)/")
  list(SORT _tests)
  if(_tests)
    set(_runs)
    if(DEFINED ARG_TESTS_SHUFFLED_RUNS)
      set(_runs SHUFFLED_RUNS ${ARG_TESTS_SHUFFLED_RUNS})
    endif()
    add_module_test(${_name}Tests SOURCES ${_tests} DEPS ${_name} ${_support_target} ${ARG_TEST_DEPS} LABELS ${_name} ${_runs})
    if(TARGET ${_name}Tests AND EXISTS "${_dir}/Private")
      target_include_directories(${_name}Tests PRIVATE "${_dir}/Private")
    endif()
  endif()
endfunction()

# quorvel_win32_program(<Name> [GUI] [SOURCES <files...>] [LIBS <system libs...>])
# Without SOURCES the program is every .cpp under Source/ (or the folder itself). Tests/*.cpp are
# built as <Name>Tests against the program's code (all but its entry file, Main.cpp), and each
# Tests/Helpers/<Helper>.cpp becomes a small helper executable placed beside the tests.
function(quorvel_win32_program _name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS" ${ARGN})
  set(_dir "${CMAKE_CURRENT_SOURCE_DIR}")
  if(ARG_SOURCES)
    set(_sources ${ARG_SOURCES})
  else()
    _quorvel_sources(_sources "${_dir}/Source")
  endif()
  set(_entry "${_dir}/Source/Main.cpp")
  set(_core ${_sources})
  list(REMOVE_ITEM _core "${_entry}")

  set(_defs UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
  if(_core)
    add_library(${_name}Core STATIC ${_core})
    target_compile_definitions(${_name}Core PUBLIC ${_defs})
    target_compile_options(${_name}Core PRIVATE ${WARNING_FLAGS})
    target_include_directories(${_name}Core PUBLIC "${_dir}/Source")
    target_link_libraries(${_name}Core PUBLIC ${ARG_LIBS})
    set(_core_target ${_name}Core)
  endif()

  add_executable(${_name} "${_entry}")
  target_compile_definitions(${_name} PRIVATE ${_defs})
  target_compile_options(${_name} PRIVATE ${WARNING_FLAGS} -municode)
  target_link_options(${_name} PRIVATE -municode)
  if(ARG_GUI)
    target_link_options(${_name} PRIVATE -mwindows)
  endif()
  target_link_libraries(${_name} PRIVATE ${_core_target} ${ARG_LIBS})

  file(GLOB _helpers CONFIGURE_DEPENDS "${_dir}/Tests/Helpers/*.cpp")
  list(SORT _helpers)
  set(_helper_targets)
  foreach(_helper IN LISTS _helpers)
    get_filename_component(_helper_name "${_helper}" NAME_WE)
    add_executable(${_helper_name} "${_helper}")
    target_compile_definitions(${_helper_name} PRIVATE ${_defs})
    target_compile_options(${_helper_name} PRIVATE ${WARNING_FLAGS} -municode)
    target_link_options(${_helper_name} PRIVATE -municode)
    list(APPEND _helper_targets ${_helper_name})
  endforeach()

  file(GLOB _tests CONFIGURE_DEPENDS "${_dir}/Tests/*.cpp")
  list(SORT _tests)
  if(_tests)
    add_module_test(${_name}Tests SOURCES ${_tests} DEPS ${_core_target} ${ARG_LIBS} LABELS ${_name})
  endif()
  if(TARGET ${_name}Tests)
    target_compile_definitions(${_name}Tests PRIVATE ${_defs})
    if(_helper_targets)
      add_dependencies(${_name}Tests ${_helper_targets} ${_name})
    else()
      add_dependencies(${_name}Tests ${_name})
    endif()
  endif()
endfunction()

# quorvel_benchmark(<Name> SOURCES <files...> [DEPS <targets...>])
# Benchmarks are left out of the preset's default build (CI does not run them); the target
# `benchmarks` builds them all: ./quorvel build release benchmarks.
function(quorvel_benchmark _name)
  if(NOT QUORVEL_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${_name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  if(NOT TARGET benchmarks)
    add_custom_target(benchmarks)
  endif()
  add_dependencies(benchmarks ${_name})
  target_compile_options(${_name} PRIVATE ${WARNING_FLAGS})
  target_include_directories(${_name} PRIVATE "${QUORVEL_ROOT}/Benchmarks/Support")
  target_link_libraries(${_name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# What every fuzz target shares, made once: the fatal handler and the replay entry are compiled
# once for all targets, and with clang the targets use one precompiled header (one source each is
# too few for a header of their own). The header is made against the engine modules the targets
# build against; no target links them for it, so a target loads no module it does not use, and
# clang accepts the header in a target that defines fewer of those modules' names.
function(_quorvel_fuzz_support)
  if(TARGET QuorvelFuzzFatalAbort)
    return()
  endif()
  set(_support "${PROJECT_SOURCE_DIR}/Fuzz/Support")
  add_library(QuorvelFuzzFatalAbort OBJECT "${_support}/FuzzFatalAbort.cpp")
  target_compile_options(QuorvelFuzzFatalAbort PRIVATE ${WARNING_FLAGS})
  target_link_libraries(QuorvelFuzzFatalAbort PRIVATE Core)
  if(NOT QUORVEL_FUZZ)
    add_library(QuorvelFuzzReplayMain OBJECT "${_support}/FuzzReplayMain.cpp")
    target_compile_options(QuorvelFuzzReplayMain PRIVATE ${WARNING_FLAGS})
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(_source "${CMAKE_BINARY_DIR}/QuorvelFuzzPrecompiled.cpp")
    file(CONFIGURE OUTPUT "${_source}" CONTENT "// Generated by the build: the fuzz targets' precompiled header.\n")
    add_library(QuorvelFuzzPrecompiled OBJECT "${_source}")
    target_compile_options(QuorvelFuzzPrecompiled PRIVATE ${WARNING_FLAGS})
    if(QUORVEL_FUZZ)
      target_compile_options(QuorvelFuzzPrecompiled PRIVATE -fsanitize=fuzzer)
    endif()
    # Linking gives the header its include folders; the object itself is linked into nothing.
    target_link_libraries(QuorvelFuzzPrecompiled PRIVATE Core Json CoreUObject Engine)
    target_precompile_headers(QuorvelFuzzPrecompiled PRIVATE
      "$<$<COMPILE_LANGUAGE:CXX>:${QUORVEL_ROOT}/cmake/Precompiled/QuorvelPrecompiled.h>")
  endif()
endfunction()

# quorvel_fuzz_target(<Name> SOURCES <files...> [DEPS <targets...>] [CORPUS <folders...>])
# A reader of outside input driven through LLVMFuzzerTestOneInput. Its committed seed inputs are the
# folder's corpus/ unless CORPUS names others. In the fuzz preset it is a libFuzzer executable
# (./quorvel fuzz <Name> starts from the seeds); elsewhere on Linux the same sources are linked with
# a replay main. Either way CTest replays every seed once as Fuzz.<Name without "Fuzz">. Every
# target gets Fuzz/Support/FuzzFatalAbort.cpp, so an engine fatal error aborts and is recorded.
function(quorvel_fuzz_target _name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;CORPUS" ${ARGN})
  set(_corpus ${ARG_CORPUS})
  if(NOT _corpus)
    set(_corpus "${CMAKE_CURRENT_SOURCE_DIR}/corpus")
  endif()
  if(NOT QUORVEL_FUZZ)
    _quorvel_tests_enabled(_enabled Fuzz)
    if(WIN32 OR NOT _enabled)
      return()
    endif()
  endif()
  _quorvel_fuzz_support()
  if(QUORVEL_FUZZ)
    add_executable(${_name} ${ARG_SOURCES})
    target_compile_options(${_name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${_name} PRIVATE -fsanitize=fuzzer)
    # -runs=0: run the inputs of the folders, then stop.
    set(_replay -runs=0)
    # The seed folders of each target, for ./quorvel fuzz.
    string(REPLACE ";" "\n" _corpus_lines "${_corpus}")
    file(WRITE "${CMAKE_BINARY_DIR}/FuzzTargets/${_name}.corpus" "${_corpus_lines}\n")
  else()
    add_executable(${_name} ${ARG_SOURCES})
    target_link_libraries(${_name} PRIVATE QuorvelFuzzReplayMain)
    set(_replay)
  endif()
  add_dependencies(tests ${_name})
  target_compile_options(${_name} PRIVATE ${WARNING_FLAGS})
  # Core for the fatal handler that every target installs.
  target_link_libraries(${_name} PRIVATE ${ARG_DEPS} Core QuorvelFuzzFatalAbort)
  target_include_directories(${_name} PRIVATE "${PROJECT_SOURCE_DIR}/Fuzz/Support")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_precompile_headers(${_name} REUSE_FROM QuorvelFuzzPrecompiled)
  endif()
  string(REGEX REPLACE "Fuzz$" "" _test "${_name}")
  add_test(NAME "Fuzz.${_test}" COMMAND ${_name} ${_replay} ${_corpus} WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  set_tests_properties("Fuzz.${_test}" PROPERTIES LABELS Fuzz)
endfunction()

include(Reflection)
