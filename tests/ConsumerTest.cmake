# Run by ctest (cmake -P): installs the build in TARN_BUILD_DIR into a scratch prefix under
# TARN_WORK_DIR, then builds and runs the consumer project against it, through find_package and through
# pkg-config, with the build's own compiler and flags (so a sanitizer build is checked as it is).

foreach(var TARN_BUILD_DIR TARN_CONSUMER_SOURCE_DIR TARN_WORK_DIR TARN_GENERATOR TARN_CXX_COMPILER)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
string(STRIP "${TARN_CXX_FLAGS}" TARN_CXX_FLAGS)
string(STRIP "${TARN_LINK_FLAGS}" TARN_LINK_FLAGS)

set(prefix ${TARN_WORK_DIR}/prefix)
set(consumer_build ${TARN_WORK_DIR}/build)
file(REMOVE_RECURSE ${TARN_WORK_DIR})
file(MAKE_DIRECTORY ${TARN_WORK_DIR})

# Runs a command; stops the test with its output when it fails. Extra output goes to OUT_VAR.
function(run step)
  cmake_parse_arguments(ARG "" "OUT_VAR" "COMMAND" ${ARGN})
  execute_process(COMMAND ${ARG_COMMAND} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    list(JOIN ARG_COMMAND " " shown)
    message(FATAL_ERROR "${step} failed (${rc}):\n  ${shown}\n${out}\n${err}")
  endif()
  message(STATUS "${step}: ok")
  if(ARG_OUT_VAR)
    set(${ARG_OUT_VAR} "${out}" PARENT_SCOPE)
  endif()
endfunction()

set(config_args)
if(TARN_CONFIG)
  set(config_args --config ${TARN_CONFIG})
endif()
run("install" COMMAND ${CMAKE_COMMAND} --install ${TARN_BUILD_DIR} --prefix ${prefix} ${config_args})

# 1. The CMake package.
set(build_type_arg)
if(TARN_CONFIG)
  set(build_type_arg -DCMAKE_BUILD_TYPE=${TARN_CONFIG})
endif()
run("configure consumer" COMMAND ${CMAKE_COMMAND} -S ${TARN_CONSUMER_SOURCE_DIR} -B ${consumer_build}
  -G ${TARN_GENERATOR} ${build_type_arg}
  -DCMAKE_PREFIX_PATH=${prefix}
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
  -DCMAKE_CXX_COMPILER=${TARN_CXX_COMPILER}
  "-DCMAKE_CXX_FLAGS=${TARN_CXX_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${TARN_LINK_FLAGS}")

# The package must have come from the scratch prefix, not from an install elsewhere on the machine.
file(STRINGS ${consumer_build}/CMakeCache.txt package_dir REGEX "^TarnPlatformCommon_DIR:")
string(REGEX REPLACE "^[^=]*=" "" package_dir "${package_dir}")
file(REAL_PATH "${package_dir}" package_dir)
file(REAL_PATH "${prefix}" real_prefix)
string(FIND "${package_dir}" "${real_prefix}/" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "find_package found TarnPlatformCommon in ${package_dir}, not under ${real_prefix}")
endif()

run("build consumer" COMMAND ${CMAKE_COMMAND} --build ${consumer_build} ${config_args})
find_program(app NAMES app PATHS ${consumer_build} ${consumer_build}/${TARN_CONFIG} NO_DEFAULT_PATH
  NO_CACHE REQUIRED)
run("run consumer (CMake package)" COMMAND ${app} OUT_VAR out)
string(FIND "${out}" "tarn consumer ok: ResultFailed 1001 Consumer" ok_at)
if(ok_at LESS 0)
  message(FATAL_ERROR "unexpected output of the consumer: ${out}")
endif()

# 2. The pkg-config file.
if(NOT TARN_PKG_CONFIG)
  message(FATAL_ERROR "pkg-config was not found")
endif()
file(GLOB_RECURSE pc_file ${prefix}/*/tarn-platform-common.pc)
if(NOT pc_file)
  message(FATAL_ERROR "tarn-platform-common.pc was not installed under ${prefix}")
endif()
list(GET pc_file 0 pc_file)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
get_filename_component(libdir ${pc_dir} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run("pkg-config" COMMAND ${TARN_PKG_CONFIG} --cflags --libs tarn-platform-common OUT_VAR pc_flags)
string(STRIP "${pc_flags}" pc_flags)
# A relocated install must still describe itself: the flags point into the prefix.
separate_arguments(pc_list UNIX_COMMAND "${pc_flags}")
get_filename_component(real_prefix ${prefix} REALPATH)
get_filename_component(real_libdir ${libdir} REALPATH)
set(include_ok FALSE)
set(lib_ok FALSE)
foreach(flag IN LISTS pc_list)
  if(flag MATCHES "^-([IL])(.*)$")
    get_filename_component(dir "${CMAKE_MATCH_2}" REALPATH)
    if(CMAKE_MATCH_1 STREQUAL "I" AND dir STREQUAL "${real_prefix}/include")
      set(include_ok TRUE)
    elseif(CMAKE_MATCH_1 STREQUAL "L" AND dir STREQUAL real_libdir)
      set(lib_ok TRUE)
    endif()
  endif()
endforeach()
if(NOT include_ok OR NOT lib_ok)
  message(FATAL_ERROR "pkg-config flags do not point into the install prefix ${prefix}: ${pc_flags}")
endif()
separate_arguments(pc_args UNIX_COMMAND "${pc_flags}")
separate_arguments(cxx_flags UNIX_COMMAND "${TARN_CXX_FLAGS}")
separate_arguments(link_flags UNIX_COMMAND "${TARN_LINK_FLAGS}")
set(pc_app ${TARN_WORK_DIR}/app_pkgconfig)
run("compile and link with pkg-config flags" COMMAND ${TARN_CXX_COMPILER} -std=c++20 ${cxx_flags}
  ${TARN_CONSUMER_SOURCE_DIR}/main.cpp -o ${pc_app} ${pc_args} ${link_flags})
run("run consumer (pkg-config)" COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${pc_app} OUT_VAR out)
string(FIND "${out}" "tarn consumer ok: ResultFailed 1001 Consumer" ok_at)
if(ok_at LESS 0)
  message(FATAL_ERROR "unexpected output of the pkg-config consumer: ${out}")
endif()
