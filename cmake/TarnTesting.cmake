if(NOT TARGET GTest::gtest)  # the Windows build makes its own (cmake/TarnWindows.cmake)
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# What the test scripts that build against an installed package need to build and run for the target
# platform when cross-building (cmake/TarnInstalledPackageTest.cmake reads them). CMake looks up a relative
# toolchain file in the build folder, then in the source folder.
set(TARN_CROSS_TEST_ARGS)
if(CMAKE_CROSSCOMPILING AND CMAKE_TOOLCHAIN_FILE)
  get_filename_component(toolchain ${CMAKE_TOOLCHAIN_FILE} ABSOLUTE BASE_DIR ${PROJECT_BINARY_DIR})
  if(NOT EXISTS ${toolchain})
    get_filename_component(toolchain ${CMAKE_TOOLCHAIN_FILE} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
  endif()
  list(APPEND TARN_CROSS_TEST_ARGS -DTARN_TOOLCHAIN_FILE=${toolchain}
    "-DTARN_EMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" -DTARN_TARGET_SYSTEM=${CMAKE_SYSTEM_NAME}
    -DTARN_TARGET_ARCHITECTURE=${CMAKE_LIBRARY_ARCHITECTURE})
endif()

# How a cross-build for POSIX starts a program of its own through the emulator (empty in a native
# build): as shell text (TARN_TEST_LAUNCHER) and as the leading words of an argument vector, string
# literals separated by commas (TARN_TEST_EMULATOR_ARGV). Tests that start programs of the build as
# child processes put it in front: a machine without a binfmt handler for the target cannot start
# them directly. Wine starts Windows children itself.
set(TARN_TEST_LAUNCHER "")
set(TARN_TEST_EMULATOR_ARGV "")
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR AND NOT WIN32)
  foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
    string(REPLACE "'" "'\\''" quoted "${word}")
    string(APPEND TARN_TEST_LAUNCHER "'${quoted}' ")
    string(REPLACE "\\" "\\\\" literal "${word}")
    string(REPLACE "\"" "\\\"" literal "${literal}")
    list(APPEND TARN_TEST_EMULATOR_ARGV "\"${literal}\"")
  endforeach()
  list(JOIN TARN_TEST_EMULATOR_ARGV "," TARN_TEST_EMULATOR_ARGV)
endif()

# The library's directory search and file masks, for a program that compiles them into itself (they
# are internal to the library).
if(WIN32)
  set(TARN_DIRECTORY_SEARCH_SOURCES ${PROJECT_SOURCE_DIR}/platform/windows/DirectorySearch.cpp)
else()
  set(TARN_DIRECTORY_SEARCH_SOURCES ${PROJECT_SOURCE_DIR}/platform/posix/DirectorySearch.cpp)
endif()
list(APPEND TARN_DIRECTORY_SEARCH_SOURCES ${PROJECT_SOURCE_DIR}/platform/FileMask.cpp)

# tarn_add_test(NAME SOURCES ... [LIBS ...] [BASES_ONLY | INTERNAL] [POSIX_ONLY test ...] [WINDOWS_ONLY test ...])
# A GoogleTest executable linked with the shipped shared libraries (only libtarn-bases with BASES_ONLY;
# with INTERNAL, the static test build of the platform library, for tests that reach its internals);
# each test case becomes a CTest test. In a cross-build run through an emulator, TARN_TEST_LAUNCHER and
# TARN_TEST_EMULATOR_ARGV say how to start a child program of the build (see above). The few tests that only make sense on one platform are named
# (Suite.Case) after POSIX_ONLY or WINDOWS_ONLY: they carry the label posix-only or windows-only, and
# the other platform's build disables them.
function(tarn_add_test name)
  cmake_parse_arguments(ARG "BASES_ONLY;INTERNAL" "" "SOURCES;LIBS;POSIX_ONLY;WINDOWS_ONLY" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_BASES_ONLY)
    set(library Tarn::Bases)
  elseif(ARG_INTERNAL)
    set(library tarn-platform-common-internal)
  else()
    set(library Tarn::PlatformCommon)
  endif()
  target_link_libraries(${name} PRIVATE ${library} GTest::gtest GTest::gtest_main ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  tarn_target_warnings(${name})
  if(TARN_TEST_LAUNCHER)
    target_compile_definitions(${name} PRIVATE "TARN_TEST_LAUNCHER=\"${TARN_TEST_LAUNCHER}\""
      "TARN_TEST_EMULATOR_ARGV=${TARN_TEST_EMULATOR_ARGV}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TARN_SOURCE_DIR=${TARN_TARGET_PATH_PREFIX}${PROJECT_SOURCE_DIR}")
  if(ARG_POSIX_ONLY OR ARG_WINDOWS_ONLY)
    # Read by ctest after the discovered tests are defined (the discovery's own include file comes first).
    set(script "")
    foreach(platform POSIX WINDOWS)
      string(TOLOWER ${platform} label)
      set(disabled FALSE)
      if((platform STREQUAL "POSIX" AND WIN32) OR (platform STREQUAL "WINDOWS" AND NOT WIN32))
        set(disabled TRUE)
      endif()
      foreach(test IN LISTS ARG_${platform}_ONLY)
        string(APPEND script "set_tests_properties(\"${test}\" PROPERTIES LABELS ${label}-only DISABLED ${disabled})\n")
      endforeach()
    endforeach()
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${name}_platform_only.cmake)
    file(WRITE ${file} "${script}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
  endif()
endfunction()

# tarn_add_installed_package_test(NAME SCRIPT WORK_DIR [ARGS -DVAR=value ...])
# A test (label install) that runs SCRIPT with cmake -P: it installs this build into a scratch prefix under
# WORK_DIR and builds a separate project against the package with the build's compiler and flags
# (cmake/TarnInstalledPackageTest.cmake holds the shared steps). ARGS are passed to the script.
function(tarn_add_installed_package_test name script workDir)
  cmake_parse_arguments(ARG "" "" "ARGS" ${ARGN})
  get_directory_property(compile_options COMPILE_OPTIONS)
  get_directory_property(link_options LINK_OPTIONS)
  string(REPLACE ";" " " compile_options "${compile_options}")
  string(REPLACE ";" " " link_options "${link_options}")
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND}
      -DTARN_BUILD_DIR=${PROJECT_BINARY_DIR}
      -DTARN_WORK_DIR=${workDir}
      -DTARN_CONFIG=$<CONFIG>
      -DTARN_GENERATOR=${CMAKE_GENERATOR}
      -DTARN_CXX_COMPILER=${CMAKE_CXX_COMPILER}
      "-DTARN_CXX_FLAGS=${CMAKE_CXX_FLAGS} ${compile_options}"
      "-DTARN_LINK_FLAGS=${link_options}"
      ${ARG_ARGS}
      ${TARN_CROSS_TEST_ARGS}
      -P ${script})
  set_tests_properties(${name} PROPERTIES LABELS install TIMEOUT 900)
endfunction()
