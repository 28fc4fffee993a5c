include(GoogleTest)

# street_add_test(NAME name SOURCES ... LIBS ... [THREADED] [LOOSE_WARNINGS] [PREFIX prefix.])
# One GoogleTest executable; its tests are registered with CTest under the tree's prefix, then PREFIX
# (for the same tests built a second way).
# A ThreadSanitizer tree builds only the tests marked THREADED. LOOSE_WARNINGS: sources that are not
# yet clean of the strict warnings (StreetWarnings.cmake).
function(street_add_test)
  cmake_parse_arguments(T "THREADED;LOOSE_WARNINGS" "NAME;PREFIX" "SOURCES;LIBS" ${ARGN})
  if(STREET_TSAN AND NOT T_THREADED)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  if(NOT T_LOOSE_WARNINGS)
    street_strict_warnings(${T_NAME})
  endif()
  # GCC 12's -O3 inlining of std::vector's insert and compare reports out-of-bounds accesses in the
  # standard library that cannot happen (the tests build byte vectors by inserting into them).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${T_NAME} PRIVATE -Wno-array-bounds -Wno-stringop-overread -Wno-stringop-overflow)
  endif()
  target_compile_definitions(${T_NAME} PRIVATE STREET_SOURCE_DIR="${CMAKE_SOURCE_DIR}" STREET_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${T_NAME}
    TEST_PREFIX "${STREET_TEST_PREFIX}${T_PREFIX}"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT 600)
endfunction()
