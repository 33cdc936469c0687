# Helpers that keep every folder's CMakeLists short.
#
# nr_library(<target> DIRS <folder>... [LINK <target>...] [PRIVATE_LINK ...])
#   A shared library made of every .cpp directly in the listed folders
#   (tests/ folders are never part of a library).
# nr_tests(<target> DIR <folder> LINK <target>...)
#   One test executable of every .cpp in <folder>, registered with CTest.

function(nr_library name)
  cmake_parse_arguments(A "" "" "DIRS;LINK;PRIVATE_LINK" ${ARGN})
  set(sources)
  foreach(dir IN LISTS A_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND sources ${found})
  endforeach()
  add_library(${name} SHARED ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LINK} PRIVATE ${A_PRIVATE_LINK})
endfunction()

function(nr_tests name)
  if(NOT NR_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "DIR" "LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${A_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${A_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  # Tests own their temporary folder, HOME and XDG folders; the time zone is
  # set by each test that depends on it.
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "NR_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp/${name};HOME=${CMAKE_BINARY_DIR}/testtmp/${name}/home;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/testtmp/${name}/config;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/testtmp/${name}/data;TZ=UTC0")
endfunction()

# nr_fuzz(<name> SOURCE <file> LINK <target>...)
#   A fuzz target. With NR_FUZZ (a clang build tree) it is a libFuzzer
#   program; otherwise it links the corpus replayer and CTest runs it over
#   fuzz/corpus/<name>/ beside the source, so every stored input is checked
#   by the ordinary sanitizer build.
function(nr_fuzz name)
  cmake_parse_arguments(A "" "SOURCE" "LINK" ${ARGN})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
  if(NR_FUZZ)
    add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${A_SOURCE})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${A_LINK})
  elseif(NR_TESTS)
    add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${A_SOURCE} ${CMAKE_SOURCE_DIR}/cmake/fuzz/replay_main.cpp)
    target_link_libraries(${name} PRIVATE ${A_LINK})
    file(MAKE_DIRECTORY ${corpus})
    add_test(NAME ${name} COMMAND ${name} ${corpus})
  endif()
endfunction()
