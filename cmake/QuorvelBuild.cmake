# Build helpers shared by every folder of the repository.
#
#   quorvel_add_subdirectories(<dir>...)     adds every child folder that has a CMakeLists.txt
#   quorvel_module(<Name> ...)                an engine or Quorvel module: Public/ + Private/,
#                                             test support from Tests/Support, tests from Tests/
#   quorvel_win32_program(<Name> ...)         a Win32 program with its tests and test helpers
#   quorvel_test(<Name> ...)                  one GoogleTest executable, each test registered
#   quorvel_benchmark(<Name> ...)             a Google Benchmark executable (release preset)
#   quorvel_fuzz_target(<Name> ...)           a libFuzzer target (fuzz preset)

include_guard(GLOBAL)
include(GoogleTest)

option(QUORVEL_SANITIZE "Build with address and undefined-behaviour sanitizers" OFF)
option(QUORVEL_BENCHMARKS "Build the benchmarks" OFF)
option(QUORVEL_FUZZ "Build the libFuzzer targets (clang only)" OFF)

set(QUORVEL_ROOT "${CMAKE_SOURCE_DIR}")

# ccache with the repository root as base directory, so that clones share hits.
find_program(QUORVEL_CCACHE ccache)
if(QUORVEL_CCACHE)
  set(_launcher "${CMAKE_COMMAND}" -E env "CCACHE_BASEDIR=${QUORVEL_ROOT}" CCACHE_NOHASHDIR=true
      CCACHE_SLOPPINESS=pch_defines,time_macros "${QUORVEL_CCACHE}")
  set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()

# Debug information names paths relative to the root, so objects are identical across clones.
add_compile_options("-ffile-prefix-map=${QUORVEL_ROOT}/=")

if(QUORVEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

if(QUORVEL_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "The fuzz targets need clang (use the fuzz preset).")
endif()
if(QUORVEL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Warnings are errors for the project's own code (third-party code is built without these).
set(QUORVEL_WARNINGS -Wall -Wextra -Werror)
# GCC 12 at -O3 reports impossible overlaps inside std::string concatenation (a known false
# positive in its own headers); the warning stays on everywhere else.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND QUORVEL_WARNINGS -Wno-restrict)
endif()

# Test framework: Debian's installed library on Linux, Debian's sources built with the cross compiler
# for Windows.
if(WIN32)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/third_party/googletest" EXCLUDE_FROM_ALL SYSTEM)
  set(QUORVEL_GTEST_LIBS gtest gmock gtest_main)
else()
  find_package(GTest REQUIRED)
  set(QUORVEL_GTEST_LIBS GTest::gtest GTest::gmock GTest::gtest_main)
endif()

if(QUORVEL_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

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

function(_quorvel_sources _out _dir)
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS "${_dir}/*.cpp" "${_dir}/*.c")
  list(SORT _files)
  set(${_out} ${_files} PARENT_SCOPE)
endfunction()

# quorvel_test(<Name> SOURCES <files...> [DEPS <targets...>] [LABELS <labels...>])
function(quorvel_test _name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${_name} ${ARG_SOURCES})
  target_compile_options(${_name} PRIVATE ${QUORVEL_WARNINGS})
  target_link_libraries(${_name} PRIVATE ${ARG_DEPS} ${QUORVEL_GTEST_LIBS})
  set(_props ENVIRONMENT "QUORVEL_SOURCE_DIR=${QUORVEL_ROOT}")
  if(ARG_LABELS)
    list(APPEND _props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${_name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    PROPERTIES ${_props})
endfunction()

# quorvel_module(<Name> [DEPS <public targets...>] [PRIVATE_DEPS <targets...>]
#                [TEST_DEPS <targets...>] [STATIC])
# Public/ is the interface; Private/ is the rest. Tests/Support/ becomes <Name>TestSupport and
# every other .cpp below Tests/ (area folders included, Helpers/ excluded) becomes <Name>Tests.
function(quorvel_module _name)
  cmake_parse_arguments(ARG "STATIC" "" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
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
  target_compile_options(${_name} PRIVATE ${QUORVEL_WARNINGS})
  if(EXISTS "${_dir}/Public")
    target_include_directories(${_name} PUBLIC "${_dir}/Public")
  endif()
  if(EXISTS "${_dir}/Private")
    target_include_directories(${_name} PRIVATE "${_dir}/Private")
  endif()
  target_link_libraries(${_name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})

  if(EXISTS "${_dir}/Tests/Support")
    _quorvel_sources(_support "${_dir}/Tests/Support")
    add_library(${_name}TestSupport STATIC ${_support})
    target_compile_options(${_name}TestSupport PRIVATE ${QUORVEL_WARNINGS})
    target_include_directories(${_name}TestSupport PUBLIC "${_dir}/Tests/Support")
    if(EXISTS "${_dir}/Private")
      target_include_directories(${_name}TestSupport PUBLIC "${_dir}/Private")
    endif()
    target_link_libraries(${_name}TestSupport PUBLIC ${_name} ${ARG_TEST_DEPS} ${QUORVEL_GTEST_LIBS})
    set(_support_target ${_name}TestSupport)
  endif()

  # Tests may sit in area folders; Support/ is the support library and Helpers/ holds helper programs.
  file(GLOB_RECURSE _tests CONFIGURE_DEPENDS "${_dir}/Tests/*.cpp")
  list(FILTER _tests EXCLUDE REGEX "/Tests/(Support|Helpers)/")
  list(SORT _tests)
  if(_tests)
    quorvel_test(${_name}Tests SOURCES ${_tests} DEPS ${_name} ${_support_target} ${ARG_TEST_DEPS} LABELS ${_name})
    if(EXISTS "${_dir}/Private")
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
    target_compile_options(${_name}Core PRIVATE ${QUORVEL_WARNINGS})
    target_include_directories(${_name}Core PUBLIC "${_dir}/Source")
    target_link_libraries(${_name}Core PUBLIC ${ARG_LIBS})
    set(_core_target ${_name}Core)
  endif()

  add_executable(${_name} "${_entry}")
  target_compile_definitions(${_name} PRIVATE ${_defs})
  target_compile_options(${_name} PRIVATE ${QUORVEL_WARNINGS} -municode)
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
    target_compile_options(${_helper_name} PRIVATE ${QUORVEL_WARNINGS} -municode)
    target_link_options(${_helper_name} PRIVATE -municode)
    list(APPEND _helper_targets ${_helper_name})
  endforeach()

  file(GLOB _tests CONFIGURE_DEPENDS "${_dir}/Tests/*.cpp")
  list(SORT _tests)
  if(_tests)
    quorvel_test(${_name}Tests SOURCES ${_tests} DEPS ${_core_target} ${ARG_LIBS} LABELS ${_name})
    target_compile_definitions(${_name}Tests PRIVATE ${_defs})
    if(_helper_targets)
      add_dependencies(${_name}Tests ${_helper_targets} ${_name})
    else()
      add_dependencies(${_name}Tests ${_name})
    endif()
  endif()
endfunction()

# quorvel_benchmark(<Name> SOURCES <files...> [DEPS <targets...>])
function(quorvel_benchmark _name)
  if(NOT QUORVEL_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${_name} ${ARG_SOURCES})
  target_compile_options(${_name} PRIVATE ${QUORVEL_WARNINGS})
  target_link_libraries(${_name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# quorvel_fuzz_target(<Name> SOURCES <files...> [DEPS <targets...>])
function(quorvel_fuzz_target _name)
  if(NOT QUORVEL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${_name} ${ARG_SOURCES})
  target_compile_options(${_name} PRIVATE ${QUORVEL_WARNINGS} -fsanitize=fuzzer)
  target_link_options(${_name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${_name} PRIVATE ${ARG_DEPS})
  target_include_directories(${_name} PRIVATE "${PROJECT_SOURCE_DIR}/Fuzz/Support")
endfunction()

include(QuorvelReflection)
