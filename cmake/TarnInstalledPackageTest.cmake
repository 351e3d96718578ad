# Shared steps of the scripts (run by ctest with cmake -P) that install the build into a scratch prefix
# and build a separate project against the installed package, with the build's own compiler and flags.
# Inputs: TARN_BUILD_DIR, TARN_WORK_DIR, TARN_GENERATOR, TARN_CXX_COMPILER, TARN_CXX_FLAGS,
# TARN_LINK_FLAGS, TARN_CONFIG, and the further names given to tarn_require. A cross-build also gives
# TARN_TOOLCHAIN_FILE and TARN_EMULATOR (cmake/TarnTesting.cmake): the project is then built with the
# same toolchain, and its programs run through the emulator (Wine) with the prefix's programs folder,
# which holds the DLLs, on their search path.

# Stops the test unless each named variable is set.
function(tarn_require)
  foreach(var TARN_BUILD_DIR TARN_WORK_DIR TARN_GENERATOR TARN_CXX_COMPILER ${ARGN})
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
      message(FATAL_ERROR "${var} is not set")
    endif()
  endforeach()
endfunction()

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

# Installs the build into ${TARN_WORK_DIR}/prefix (emptied first); sets prefix and config_args, and
# tarn_run_prefix: the command prefix that runs a program built against the prefix.
macro(tarn_install_scratch)
  string(STRIP "${TARN_CXX_FLAGS}" TARN_CXX_FLAGS)
  string(STRIP "${TARN_LINK_FLAGS}" TARN_LINK_FLAGS)
  set(prefix ${TARN_WORK_DIR}/prefix)
  file(REMOVE_RECURSE ${TARN_WORK_DIR})
  file(MAKE_DIRECTORY ${TARN_WORK_DIR})
  set(config_args)
  if(TARN_CONFIG)
    set(config_args --config ${TARN_CONFIG})
  endif()
  run("install" ${CMAKE_COMMAND} --install ${TARN_BUILD_DIR} --prefix ${prefix} ${config_args})
  set(tarn_run_prefix)
  if(TARN_EMULATOR)
    # Wine takes WINEPATH as Windows paths; the build machine's root is drive Z:.
    string(REPLACE "/" "\\" tarn_wine_bin "Z:${prefix}/bin")
    set(tarn_run_prefix ${CMAKE_COMMAND} -E env WINEPATH=${tarn_wine_bin} ${TARN_EMULATOR})
  endif()
endmacro()

# Configures the project in source into build against the scratch prefix; linkerFlagsVariable names
# the CMake variable that takes TARN_LINK_FLAGS. Checks that the package came from the prefix.
function(tarn_configure_against_prefix what source build linkerFlagsVariable)
  set(build_type_arg)
  if(TARN_CONFIG)
    set(build_type_arg -DCMAKE_BUILD_TYPE=${TARN_CONFIG})
  endif()
  # The toolchain finds packages only under its root paths: the prefix becomes one of them.
  set(cross_args)
  if(TARN_TOOLCHAIN_FILE)
    set(cross_args -DCMAKE_TOOLCHAIN_FILE=${TARN_TOOLCHAIN_FILE} -DCMAKE_FIND_ROOT_PATH=${prefix})
  endif()
  run("configure ${what}" ${CMAKE_COMMAND} -S ${source} -B ${build} -G ${TARN_GENERATOR} ${build_type_arg}
    -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    -DCMAKE_CXX_COMPILER=${TARN_CXX_COMPILER}
    ${cross_args}
    "-DCMAKE_CXX_FLAGS=${TARN_CXX_FLAGS}"
    "-D${linkerFlagsVariable}=${TARN_LINK_FLAGS}")
  # The package must come from the scratch prefix, not from an install elsewhere on the machine.
  file(STRINGS ${build}/CMakeCache.txt package_dir REGEX "^TarnPlatformCommon_DIR:")
  string(REGEX REPLACE "^[^=]*=" "" package_dir "${package_dir}")
  file(REAL_PATH "${package_dir}" package_dir)
  file(REAL_PATH "${prefix}" real_prefix)
  string(FIND "${package_dir}" "${real_prefix}/" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "find_package found TarnPlatformCommon in ${package_dir}, not under ${real_prefix}")
  endif()
endfunction()
