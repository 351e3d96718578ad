# Run by ctest (cmake -P): a parent project (tests/guest) that adds the library's source tree with
# FetchContent leaves its cache as it was (the library forces none of its entries, build type
# included), gets no tests, tools, samples or benchmarks and no install rules unless it asks with
# TARN_INSTALL; the README's program builds in it and runs.
# Inputs: TARN_SOURCE_DIR, TARN_WORK_DIR, TARN_GENERATOR, TARN_CXX_COMPILER, TARN_C_COMPILER,
# TARN_VERSION.

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/TarnInstalledPackageTest.cmake)
tarn_require_only(TARN_SOURCE_DIR TARN_WORK_DIR TARN_GENERATOR TARN_CXX_COMPILER TARN_C_COMPILER TARN_VERSION)
file(REMOVE_RECURSE ${TARN_WORK_DIR})
set(parent ${TARN_WORK_DIR}/parent)
tarn_write_readme_consumer(${TARN_SOURCE_DIR}/README.md ${TARN_WORK_DIR}/readme)
file(COPY ${CMAKE_CURRENT_LIST_DIR}/guest/CMakeLists.txt ${TARN_WORK_DIR}/readme/main.cpp DESTINATION ${parent})
set(build ${TARN_WORK_DIR}/build)

# The parent's cache entries as NAME=VALUE (a value given on the command line gets its type when a
# project declares it), but CMake's own bookkeeping (INTERNAL).
function(read_cache out)
  file(STRINGS ${build}/CMakeCache.txt lines REGEX "^[A-Za-z_][^:]*:[A-Z]+=")
  list(FILTER lines EXCLUDE REGEX "^TARN_GUEST_ADD:|^[^:]*:INTERNAL=")
  list(TRANSFORM lines REPLACE "^([^:]*):[A-Z]+=" "\\1=")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

run("configure the parent without the library" ${CMAKE_COMMAND} -S ${parent} -B ${build} -G ${TARN_GENERATOR}
  -DCMAKE_CXX_COMPILER=${TARN_CXX_COMPILER} -DCMAKE_C_COMPILER=${TARN_C_COMPILER} -DTARN_GUEST_ADD=OFF
  -DTARN_SOURCE_DIR=${TARN_SOURCE_DIR})
read_cache(before)
if(NOT "CMAKE_BUILD_TYPE=" IN_LIST before)
  message(FATAL_ERROR "the parent's own build type is not empty")
endif()
run("configure the parent with the library" ${CMAKE_COMMAND} -S ${parent} -B ${build} -DTARN_GUEST_ADD=ON)
read_cache(after)
foreach(entry IN LISTS before)
  if(NOT entry IN_LIST after)
    string(REGEX REPLACE "=.*" "" name "${entry}")
    list(FILTER after INCLUDE REGEX "^${name}=")
    message(FATAL_ERROR "adding the library changed the parent's cache entry ${entry} to '${after}'")
  endif()
endforeach()

run("list the parent's tests" ${CMAKE_CTEST_COMMAND} --test-dir ${build} -N)
if(run_output MATCHES "Test +#")
  message(FATAL_ERROR "the library added tests to its parent's:\n${run_output}")
endif()

run("build the parent" ${CMAKE_COMMAND} --build ${build} -j 4)
run_clean("run the parent's program" COMMAND ${build}/app)
tarn_check_readme_output("in a parent project" "${run_output}" ${TARN_VERSION})

# Install rules: the parent's own only, the library's as well with TARN_INSTALL=ON.
run("install the parent" ${CMAKE_COMMAND} --install ${build} --prefix ${TARN_WORK_DIR}/installed)
file(GLOB_RECURSE installed RELATIVE ${TARN_WORK_DIR}/installed ${TARN_WORK_DIR}/installed/*)
if(NOT installed STREQUAL "bin/app")
  message(FATAL_ERROR "installing the parent installed: ${installed}")
endif()
run("configure the parent with TARN_INSTALL=ON" ${CMAKE_COMMAND} -S ${parent} -B ${build} -DTARN_INSTALL=ON)
run("build the parent again" ${CMAKE_COMMAND} --build ${build} -j 4)
run("install the parent with the library" ${CMAKE_COMMAND} --install ${build}
  --prefix ${TARN_WORK_DIR}/installed-with-library)
foreach(file include/tarn/Tarn.h include/tarn/Version.h)
  if(NOT EXISTS ${TARN_WORK_DIR}/installed-with-library/${file})
    message(FATAL_ERROR "TARN_INSTALL=ON did not install ${file}")
  endif()
endforeach()
file(GLOB libraries ${TARN_WORK_DIR}/installed-with-library/*/libtarn-platform-common.so.${TARN_VERSION})
if(NOT libraries)
  message(FATAL_ERROR "TARN_INSTALL=ON did not install libtarn-platform-common.so.${TARN_VERSION}")
endif()
