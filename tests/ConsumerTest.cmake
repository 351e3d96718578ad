# Run by ctest (cmake -P): installs the build in TARN_BUILD_DIR into a scratch prefix under
# TARN_WORK_DIR, then builds and runs the consumer project against it, through find_package and through
# pkg-config, with the build's own compiler and flags (so a sanitizer build is checked as it is). A
# cross-build's consumer is built with the same toolchain and run through its emulator.

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/TarnInstalledPackageTest.cmake)
tarn_require(TARN_CONSUMER_SOURCE_DIR TARN_VERSION)
tarn_install_scratch()

# 1. The CMake package.
set(consumer_build ${TARN_WORK_DIR}/build)
tarn_configure_against_prefix(consumer ${TARN_CONSUMER_SOURCE_DIR} ${consumer_build} CMAKE_EXE_LINKER_FLAGS)

run("build consumer" ${CMAKE_COMMAND} --build ${consumer_build} ${config_args})
find_program(app NAMES app${TARN_EXECUTABLE_SUFFIX} PATHS ${consumer_build} ${consumer_build}/${TARN_CONFIG} NO_DEFAULT_PATH
  NO_CACHE REQUIRED)
run("run consumer (CMake package)" ${tarn_run_prefix} ${app})
set(out "${run_output}")
string(FIND "${out}" "tarn consumer ok: ResultFailed 1001 Consumer ${TARN_VERSION}" ok_at)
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
run("pkg-config" ${TARN_PKG_CONFIG} --cflags --libs tarn-platform-common)
set(pc_flags "${run_output}")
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
set(pc_app ${TARN_WORK_DIR}/app_pkgconfig${TARN_EXECUTABLE_SUFFIX})
run("compile and link with pkg-config flags" ${TARN_CXX_COMPILER} ${cxx_flags}
  ${TARN_CONSUMER_SOURCE_DIR}/main.cpp -o ${pc_app} ${pc_args} ${link_flags})
# Linked without a RUNPATH: the Linux loader (under an emulator too) looks in LD_LIBRARY_PATH, Wine in
# the WINEPATH of the run prefix.
run("run consumer (pkg-config)" ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${tarn_run_prefix} ${pc_app})
set(out "${run_output}")
string(FIND "${out}" "tarn consumer ok: ResultFailed 1001 Consumer ${TARN_VERSION}" ok_at)
if(ok_at LESS 0)
  message(FATAL_ERROR "unexpected output of the pkg-config consumer: ${out}")
endif()
