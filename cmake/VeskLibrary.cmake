# vesk_library(): one of the project's libraries and, when testing is on, its unit tests.
#
#   vesk_library(<name> SOURCES <file>... [DEPS <target>...] [TESTS <file>...])
#
# <name> is built from SOURCES with the project root as its include directory, so every
# header is named by its path ("sitedb/text.h"), and links DEPS publicly. With BUILD_TESTING
# on, TESTS become the program <name>_tests, linked to the library, the test-support library
# and GoogleTest, and every test case is registered with CTest.
function(vesk_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEPS;TESTS")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_SOURCES)
    message(FATAL_ERROR "vesk_library(${name}): SOURCES and only SOURCES, DEPS, TESTS")
  endif()
  add_library(${name} STATIC ${arg_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${arg_DEPS})
  # The lists are written out; a test file left off them would silently never run.
  file(GLOB present RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS *_test.cc)
  list(REMOVE_ITEM present ${arg_TESTS})
  if(present)
    message(FATAL_ERROR "vesk_library(${name}): ${present} not in its TESTS")
  endif()
  if(BUILD_TESTING AND arg_TESTS)
    add_executable(${name}_tests ${arg_TESTS})
    target_link_libraries(${name}_tests PRIVATE ${name} test_support GTest::gtest_main)
    gtest_discover_tests(${name}_tests)
  endif()
endfunction()
