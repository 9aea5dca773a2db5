# GoogleTest, built from Debian's source package with the cross compiler, and the helper that
# declares a unit-test executable. Unit tests run under Wine in a shared prefix whose
# wineserver is kept warm for the run and stopped by the cleanup fixture "wine_unit".
include(GoogleTest)

set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

add_test(NAME wine_unit_stop
         COMMAND ${CMAKE_SOURCE_DIR}/tests/harness/stop-unit-prefix.sh ${KORVANTA_WINE_ROOT})
set_tests_properties(wine_unit_stop PROPERTIES FIXTURES_CLEANUP wine_unit)

# korvanta_add_gtest(<name> SOURCES <files...> LIBS <libraries...>)
function(korvanta_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES FIXTURES_REQUIRED wine_unit TIMEOUT 300)
endfunction()
