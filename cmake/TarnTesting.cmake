find_package(GTest REQUIRED)
include(GoogleTest)

# tarn_add_test(NAME SOURCES ... [LIBS ...] [BASES_ONLY])
# A GoogleTest executable linked with the shipped shared libraries (only libtarn-bases with BASES_ONLY);
# each test case becomes a CTest test.
function(tarn_add_test name)
  cmake_parse_arguments(ARG "BASES_ONLY" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_BASES_ONLY)
    set(library Tarn::Bases)
  else()
    set(library Tarn::PlatformCommon)
  endif()
  target_link_libraries(${name} PRIVATE ${library} GTest::gtest GTest::gtest_main ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  tarn_target_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TARN_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
