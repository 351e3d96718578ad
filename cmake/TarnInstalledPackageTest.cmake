# Shared steps of the scripts (run by ctest with cmake -P) that install the build into a scratch prefix
# and build a separate project against the installed package, with the build's own compiler and flags.
# Inputs: TARN_BUILD_DIR, TARN_WORK_DIR, TARN_GENERATOR, TARN_CXX_COMPILER, TARN_CXX_FLAGS,
# TARN_LINK_FLAGS, TARN_CONFIG, and the further names given to tarn_require. A cross-build also gives
# TARN_TOOLCHAIN_FILE, TARN_EMULATOR and TARN_TARGET_SYSTEM (cmake/TarnTesting.cmake): the project is
# then built with the same toolchain, and its programs run through the emulator (for Windows, Wine with
# the prefix's programs folder, which holds the DLLs, on their search path; for Linux, qemu).

cmake_minimum_required(VERSION 3.25)

# Stops the test unless each named variable is set.
function(tarn_require_only)
  foreach(var ${ARGN})
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
      message(FATAL_ERROR "${var} is not set")
    endif()
  endforeach()
endfunction()

# The same for the inputs of the install steps below and the further named variables.
function(tarn_require)
  tarn_require_only(TARN_BUILD_DIR TARN_WORK_DIR TARN_GENERATOR TARN_CXX_COMPILER ${ARGN})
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
  if(TARN_EMULATOR AND TARN_TARGET_SYSTEM STREQUAL "Windows")
    # Wine takes WINEPATH as Windows paths; the build machine's root is drive Z:.
    string(REPLACE "/" "\\" tarn_wine_bin "Z:${prefix}/bin")
    set(tarn_run_prefix ${CMAKE_COMMAND} -E env WINEPATH=${tarn_wine_bin} ${TARN_EMULATOR})
  elseif(TARN_EMULATOR)
    set(tarn_run_prefix ${TARN_EMULATOR})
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

# The first fenced block of language lang in text that contains needle (any block when needle is
# empty), into out.
function(tarn_fenced_block text lang needle out)
  set(open "```${lang}\n")
  string(LENGTH "${open}" open_length)
  while(TRUE)
    string(FIND "${text}" "${open}" at)
    if(at LESS 0)
      message(FATAL_ERROR "no ${lang} block containing '${needle}' in the README's install section")
    endif()
    math(EXPR at "${at} + ${open_length}")
    string(SUBSTRING "${text}" ${at} -1 text)
    string(FIND "${text}" "\n```" end)
    if(end LESS 0)
      message(FATAL_ERROR "an open ${lang} block in the README's install section")
    endif()
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${text}" 0 ${end} block)
    string(SUBSTRING "${text}" ${end} -1 text)
    string(FIND "${block}" "${needle}" found)
    if(found GREATER_EQUAL 0)
      set(${out} "${block}" PARENT_SCOPE)
      return()
    endif()
  endwhile()
endfunction()

# Writes the README's consumer into dir as the README shows it, from its "Using the installed library"
# section: the CMake block (CMakeLists.txt), the C++ block (main.cpp) and the shell block that builds
# with pkg-config (pkg-config.sh).
function(tarn_write_readme_consumer readme dir)
  file(READ ${readme} text)
  set(heading "\n## Using the installed library\n")
  string(FIND "${text}" "${heading}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${readme} has no section 'Using the installed library'")
  endif()
  string(LENGTH "${heading}" length)
  math(EXPR at "${at} + ${length}")
  string(SUBSTRING "${text}" ${at} -1 text)
  string(FIND "${text}" "\n## " end)
  if(end GREATER 0)
    string(SUBSTRING "${text}" 0 ${end} text)
  endif()
  tarn_fenced_block("${text}" cmake "find_package(TarnPlatformCommon" cmake_lists)
  tarn_fenced_block("${text}" cpp "" main)
  tarn_fenced_block("${text}" sh "pkg-config --cflags --libs" pkg_config)
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/CMakeLists.txt "${cmake_lists}")
  file(WRITE ${dir}/main.cpp "${main}")
  file(WRITE ${dir}/pkg-config.sh "${pkg_config}")
endfunction()

# Runs a command of a user's shell: an environment holding only PATH (and the further NAME=VALUE
# settings before the command, given as ENV NAME=VALUE ... COMMAND ...).
function(run_clean step)
  cmake_parse_arguments(ARG "" "WORKING_DIRECTORY" "ENV;COMMAND" ${ARGN})
  set(dir_arg)
  if(ARG_WORKING_DIRECTORY)
    set(dir_arg WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
  endif()
  execute_process(COMMAND env -i "PATH=$ENV{PATH}" ${ARG_ENV} ${ARG_COMMAND} ${dir_arg}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    list(JOIN ARG_COMMAND " " shown)
    message(FATAL_ERROR "${step} failed (${rc}):\n  ${shown}\n${out}\n${err}")
  endif()
  message(STATUS "${step}: ok")
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# Checks what the README's program printed: the result name, then the same version twice, the one
# the build made.
function(tarn_check_readme_output what output version)
  if(NOT output STREQUAL "ResultFailed\nheaders ${version}, library ${version}\n")
    message(FATAL_ERROR "the README's program (${what}) printed:\n${output}\nexpected ResultFailed and "
      "the version ${version} twice")
  endif()
endfunction()

# Checks that find_package found the package under prefix (not an install elsewhere on the machine).
function(tarn_check_package_dir build prefix)
  file(STRINGS ${build}/CMakeCache.txt package_dir REGEX "^TarnPlatformCommon_DIR:")
  string(REGEX REPLACE "^[^=]*=" "" package_dir "${package_dir}")
  file(REAL_PATH "${package_dir}" package_dir)
  file(REAL_PATH "${prefix}" real_prefix)
  string(FIND "${package_dir}" "${real_prefix}/" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "find_package found TarnPlatformCommon in ${package_dir}, not under ${real_prefix}")
  endif()
endfunction()

# Builds the README's consumer (tarn_write_readme_consumer) in work against the package in prefix
# (its libraries in prefix/libdir) and runs it, both through the CMake package and through the
# pkg-config command, with the compiler's defaults and only the prefix given, in an environment
# holding only PATH. Native builds, and Linux cross-builds given TOOLCHAIN (the toolchain file), CXX
# (its compiler, in place of the README's c++) and RUN (the emulator command).
function(tarn_build_readme_consumer readme prefix libdir work version)
  cmake_parse_arguments(ARG "" "TOOLCHAIN;CXX" "RUN" ${ARGN})
  set(source ${work}/source)
  tarn_write_readme_consumer(${readme} ${source})

  set(build ${work}/cmake-build)
  set(cross_args)
  if(ARG_TOOLCHAIN)
    # The prefix joins the toolchain's root paths, under which alone it finds packages.
    set(cross_args -DCMAKE_TOOLCHAIN_FILE=${ARG_TOOLCHAIN} -DCMAKE_FIND_ROOT_PATH=${prefix})
  endif()
  run_clean("configure the README consumer" COMMAND ${CMAKE_COMMAND} -S ${source} -B ${build}
    -DCMAKE_PREFIX_PATH=${prefix} ${cross_args})
  tarn_check_package_dir(${build} ${prefix})
  run_clean("build the README consumer" COMMAND ${CMAKE_COMMAND} --build ${build})
  run_clean("run the README consumer (CMake)" COMMAND ${ARG_RUN} ${build}/app)
  tarn_check_readme_output("CMake" "${run_output}" ${version})

  # The pkg-config command as the README has it, for this prefix in place of /opt/tarn.
  file(READ ${source}/pkg-config.sh script)
  string(REPLACE "/opt/tarn/lib/" "${prefix}/${libdir}/" script "${script}")
  string(REPLACE "/opt/tarn" "${prefix}" script "${script}")
  if(ARG_CXX)
    string(REGEX REPLACE "(^|\n)c[+][+] " "\\1${ARG_CXX} " script "${script}")
  endif()
  file(WRITE ${source}/pkg-config.sh "${script}")
  set(pkg_config_env)
  if(ARG_TOOLCHAIN)
    # pkg-config looks for the dependencies' files among the target's.
    set(pkg_config_env ENV PKG_CONFIG_LIBDIR=/usr/lib/${TARN_TARGET_ARCHITECTURE}/pkgconfig:/usr/share/pkgconfig)
  endif()
  run_clean("build the README consumer with pkg-config" WORKING_DIRECTORY ${source} ${pkg_config_env}
    COMMAND sh -e ${source}/pkg-config.sh)
  run_clean("run the README consumer (pkg-config)" COMMAND ${ARG_RUN} ${source}/app)
  tarn_check_readme_output("pkg-config" "${run_output}" ${version})
endfunction()

# Runs prefix/bin/tarn --version and checks that it names the version twice: the tool's and the loaded
# library's. Natively in an environment holding only PATH; a cross-build's through the emulator, with
# the further arguments as the command prefix.
function(tarn_check_installed_tool prefix suffix version)
  if(ARGN)
    run("run the installed tarn" ${ARGN} ${prefix}/bin/tarn${suffix} --version)
  else()
    run_clean("run the installed tarn" COMMAND ${prefix}/bin/tarn${suffix} --version)
  endif()
  string(REPLACE "\r" "" out "${run_output}")
  if(NOT out STREQUAL "tarn ${version}\nlibtarn-platform-common ${version}\n")
    message(FATAL_ERROR "the installed tarn --version printed:\n${run_output}")
  endif()
endfunction()
