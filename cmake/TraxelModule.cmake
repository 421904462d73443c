# One static library per source folder. Sources are collected from the
# folder (and its sub-folders when asked), so adding a file needs no edit here.
function(traxel_library name dir)
  cmake_parse_arguments(ARG "RECURSE" "" "DEPS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# One GoogleTest executable per test folder; every *.cpp in it is a test file.
# LOCALES names locales under which the whole executable runs once more
# (tests prefixed with the locale, LC_ALL set for them), for code that a
# desktop's locale reaches.
function(traxel_test name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;LOCALES" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    message(FATAL_ERROR "traxel_test(${name}): no test files in ${dir}")
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  # The test framework's headers are the heaviest part of every test file:
  # compiled once per test program, they take a large share off the build.
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h> <string> <vector>)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
  foreach(locale ${ARG_LOCALES})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${locale}."
                         PROPERTIES TIMEOUT 600 ENVIRONMENT "LC_ALL=${locale}")
  endforeach()
endfunction()
