# Run by ctest (cmake -P): installs the build in TARN_BUILD_DIR into a scratch prefix, builds each
# sample plugin of TARN_SAMPLES_DIR on its own against it, the way its README says (for a
# cross-build: the toolchain file, with the prefix as the package's root path), and runs that
# sample's tests of TARN_PLUGIN_TESTS on the module so built (through the emulator for a cross-build).

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/TarnInstalledPackageTest.cmake)
tarn_require(TARN_SAMPLES_DIR TARN_PLUGIN_TESTS)
tarn_install_scratch()

# sample folder, module name, environment variable the tests read, their test suite
set(samples
  "codec-plugin;sample-codec;TARN_SAMPLE_CODEC_PLUGIN;SampleCodecPlugin"
  "deint-plugin;sample-deint;TARN_SAMPLE_DEINT_PLUGIN;SampleDeintPlugin"
  "analytics-plugin;sample-analytics;TARN_SAMPLE_ANALYTICS_PLUGIN;SampleAnalyticsPlugin")
# (one flat list, four entries per sample)
list(LENGTH samples count)
set(index 0)
while(index LESS count)
  list(SUBLIST samples ${index} 4 sample)
  list(GET sample 0 folder)
  list(GET sample 1 name)
  list(GET sample 2 variable)
  list(GET sample 3 suite)
  math(EXPR index "${index} + 4")

  set(build ${TARN_WORK_DIR}/${folder})
  tarn_configure_against_prefix(${folder} ${TARN_SAMPLES_DIR}/${folder} ${build} CMAKE_MODULE_LINKER_FLAGS)
  run("build ${folder}" ${CMAKE_COMMAND} --build ${build} ${config_args})
  file(GLOB module ${build}/plugins/${name}.so ${build}/plugins/${name}.dll)
  if(NOT module)
    message(FATAL_ERROR "the ${folder} module was not built under ${build}/plugins")
  endif()
  run("load the ${folder} module" ${CMAKE_COMMAND} -E env ${variable}=${module}
    ${tarn_run_prefix} ${TARN_PLUGIN_TESTS} --gtest_filter=${suite}.*)
  if(NOT run_output MATCHES "PASSED  \\] [1-9]" OR run_output MATCHES "SKIPPED")
    message(FATAL_ERROR "the ${folder} tests did not run on ${module}:\n${run_output}")
  endif()
endwhile()
