# Run by ctest (cmake -P): installs the build in TARN_BUILD_DIR into a scratch prefix, builds the
# sample codec plugin in TARN_SAMPLE_SOURCE_DIR on its own against it, and runs the sample's tests of
# TARN_PLUGIN_TESTS on the module so built.

foreach(var TARN_BUILD_DIR TARN_SAMPLE_SOURCE_DIR TARN_WORK_DIR TARN_GENERATOR TARN_CXX_COMPILER
            TARN_PLUGIN_TESTS)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
string(STRIP "${TARN_CXX_FLAGS}" TARN_CXX_FLAGS)
string(STRIP "${TARN_LINK_FLAGS}" TARN_LINK_FLAGS)

set(prefix ${TARN_WORK_DIR}/prefix)
set(build ${TARN_WORK_DIR}/build)
file(REMOVE_RECURSE ${TARN_WORK_DIR})
file(MAKE_DIRECTORY ${TARN_WORK_DIR})

# Runs a command; stops the test with its output when it fails. Its output is left in run_output.
function(run step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " shown)
    message(FATAL_ERROR "${step} failed (${rc}):\n  ${shown}\n${out}\n${err}")
  endif()
  message(STATUS "${step}: ok")
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(config_args)
set(build_type_arg)
if(TARN_CONFIG)
  set(config_args --config ${TARN_CONFIG})
  set(build_type_arg -DCMAKE_BUILD_TYPE=${TARN_CONFIG})
endif()
run("install" ${CMAKE_COMMAND} --install ${TARN_BUILD_DIR} --prefix ${prefix} ${config_args})
run("configure sample" ${CMAKE_COMMAND} -S ${TARN_SAMPLE_SOURCE_DIR} -B ${build} -G ${TARN_GENERATOR}
  ${build_type_arg}
  -DCMAKE_PREFIX_PATH=${prefix}
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
  -DCMAKE_CXX_COMPILER=${TARN_CXX_COMPILER}
  "-DCMAKE_CXX_FLAGS=${TARN_CXX_FLAGS}"
  "-DCMAKE_MODULE_LINKER_FLAGS=${TARN_LINK_FLAGS}")

# The package must come from the scratch prefix, not from an install elsewhere on the machine.
file(STRINGS ${build}/CMakeCache.txt package_dir REGEX "^TarnPlatformCommon_DIR:")
string(REGEX REPLACE "^[^=]*=" "" package_dir "${package_dir}")
file(REAL_PATH "${package_dir}" package_dir)
file(REAL_PATH "${prefix}" real_prefix)
string(FIND "${package_dir}" "${real_prefix}/" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "find_package found TarnPlatformCommon in ${package_dir}, not under ${real_prefix}")
endif()

run("build sample" ${CMAKE_COMMAND} --build ${build} ${config_args})
file(GLOB module ${build}/plugins/sample-codec.so ${build}/plugins/sample-codec.dll
  ${build}/plugins/sample-codec.dylib)
if(NOT module)
  message(FATAL_ERROR "the sample module was not built under ${build}/plugins")
endif()
run("load the sample module" ${CMAKE_COMMAND} -E env TARN_SAMPLE_PLUGIN=${module}
  ${TARN_PLUGIN_TESTS} --gtest_filter=SampleCodecPlugin.*)
if(NOT run_output MATCHES "PASSED  \\] [1-9]" OR run_output MATCHES "SKIPPED")
  message(FATAL_ERROR "the sample's tests did not run on ${module}:\n${run_output}")
endif()
