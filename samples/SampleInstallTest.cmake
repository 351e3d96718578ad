# Run by ctest (cmake -P): installs the build in TARN_BUILD_DIR into a scratch prefix, builds the
# sample codec plugin in TARN_SAMPLE_SOURCE_DIR on its own against it, and runs the sample's tests of
# TARN_PLUGIN_TESTS on the module so built (through the emulator for a cross-build).

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/TarnInstalledPackageTest.cmake)
tarn_require(TARN_SAMPLE_SOURCE_DIR TARN_PLUGIN_TESTS)
tarn_install_scratch()
set(build ${TARN_WORK_DIR}/build)
tarn_configure_against_prefix(sample ${TARN_SAMPLE_SOURCE_DIR} ${build} CMAKE_MODULE_LINKER_FLAGS)

run("build sample" ${CMAKE_COMMAND} --build ${build} ${config_args})
file(GLOB module ${build}/plugins/sample-codec.so ${build}/plugins/sample-codec.dll
  ${build}/plugins/sample-codec.dylib)
if(NOT module)
  message(FATAL_ERROR "the sample module was not built under ${build}/plugins")
endif()
run("load the sample module" ${CMAKE_COMMAND} -E env TARN_SAMPLE_PLUGIN=${module}
  ${tarn_run_prefix} ${TARN_PLUGIN_TESTS} --gtest_filter=SampleCodecPlugin.*)
if(NOT run_output MATCHES "PASSED  \\] [1-9]" OR run_output MATCHES "SKIPPED")
  message(FATAL_ERROR "the sample's tests did not run on ${module}:\n${run_output}")
endif()
