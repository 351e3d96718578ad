# Run by ctest (cmake -P): the README's consumer against an installed and then moved package, as a
# user builds it: the README's own files, the compiler's defaults, only the prefix given, and (natively)
# an environment holding only PATH. Also the installed tarn, the installed RUNPATHs and the package's
# answer to a version request. A Linux cross-build does the same with its toolchain, its programs run
# through the emulator. A Windows build is installed from its ZIP archive (cpack), checked for what a
# Windows machine needs to run it, and its programs run through the emulator.
# Inputs: those of cmake/TarnInstalledPackageTest.cmake and TARN_README, TARN_VERSION, TARN_LIBDIR,
# TARN_BINDIR, TARN_EXECUTABLE_SUFFIX, TARN_PKG_CONFIG; natively TARN_READELF; cross-built TARN_CPACK
# and TARN_OBJDUMP.

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/TarnInstalledPackageTest.cmake)
tarn_require(TARN_README TARN_VERSION TARN_LIBDIR TARN_BINDIR TARN_PKG_CONFIG)
file(REMOVE_RECURSE ${TARN_WORK_DIR})
file(MAKE_DIRECTORY ${TARN_WORK_DIR})
set(moved ${TARN_WORK_DIR}/moved/elsewhere/tarn)
file(MAKE_DIRECTORY ${TARN_WORK_DIR}/moved/elsewhere)
string(REGEX MATCH "^[0-9]+" major "${TARN_VERSION}")
string(REGEX MATCH "^[0-9]+\\.([0-9]+)" minor "${TARN_VERSION}")
set(minor ${CMAKE_MATCH_1})

if(NOT TARN_EMULATOR OR NOT TARN_TARGET_SYSTEM STREQUAL "Windows")
  # A cross-build's programs: its compiler, run through the emulator.
  set(cxx c++)
  set(run_prefix)
  set(cross_args)
  if(TARN_EMULATOR)
    set(cxx ${TARN_CXX_COMPILER})
    set(run_prefix ${TARN_EMULATOR})
    set(cross_args TOOLCHAIN ${TARN_TOOLCHAIN_FILE} CXX ${cxx} RUN ${run_prefix})
  endif()
  # Installed as the README says, then moved.
  run("install" ${CMAKE_COMMAND} --install ${TARN_BUILD_DIR} --prefix ${TARN_WORK_DIR}/prefix)
  file(RENAME ${TARN_WORK_DIR}/prefix ${moved})

  # The RUNPATHs that make the move harmless: the platform library looks beside itself for the base
  # library, the tool in the library folder.
  file(RELATIVE_PATH bin_to_lib /${TARN_BINDIR} /${TARN_LIBDIR})
  foreach(check "${TARN_LIBDIR}/libtarn-platform-common.so.${TARN_VERSION}|$ORIGIN"
                "${TARN_BINDIR}/tarn|$ORIGIN/${bin_to_lib}")
    string(REPLACE "|" ";" check "${check}")
    list(GET check 0 file)
    list(GET check 1 expected)
    run("read the dynamic section of ${file}" ${TARN_READELF} -d ${moved}/${file})
    if(NOT run_output MATCHES "\\(RUNPATH\\)[^\n]*\\[([^]\n]*)\\]" OR NOT CMAKE_MATCH_1 STREQUAL expected)
      message(FATAL_ERROR "${file} has the RUNPATH '${CMAKE_MATCH_1}', not '${expected}'")
    endif()
  endforeach()

  tarn_build_readme_consumer(${TARN_README} ${moved} ${TARN_LIBDIR} ${TARN_WORK_DIR}/readme ${TARN_VERSION}
    ${cross_args})

  # A program that links only the platform library (as --as-needed leaves it) finds the base
  # library through the platform library's RUNPATH.
  set(source ${TARN_WORK_DIR}/readme/source)
  set(ENV{PKG_CONFIG_PATH} ${moved}/${TARN_LIBDIR}/pkgconfig)
  run("pkg-config" ${TARN_PKG_CONFIG} --cflags --libs tarn-platform-common)
  separate_arguments(pc_flags UNIX_COMMAND "${run_output}")
  run("link with --as-needed" ${cxx} ${source}/main.cpp -o ${TARN_WORK_DIR}/as-needed -Wl,--as-needed ${pc_flags}
    -Wl,-rpath,${moved}/${TARN_LIBDIR})
  run_clean("run the program linked with --as-needed" COMMAND ${run_prefix} ${TARN_WORK_DIR}/as-needed)
  tarn_check_readme_output("--as-needed" "${run_output}" ${TARN_VERSION})

  tarn_check_installed_tool(${moved} "" ${TARN_VERSION} ${run_prefix})
else()
  # The Windows archive, unpacked and moved.
  tarn_require(TARN_CPACK TARN_OBJDUMP TARN_CXX_COMPILER)
  set(packages ${TARN_WORK_DIR}/packages)
  run("pack the archive" ${TARN_CPACK} -G ZIP --config ${TARN_BUILD_DIR}/CPackConfig.cmake -B ${packages})
  file(GLOB archive ${packages}/*.zip)
  list(LENGTH archive count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "cpack made ${count} archives: ${archive}")
  endif()
  file(MAKE_DIRECTORY ${TARN_WORK_DIR}/unpacked)
  run("unpack the archive" ${CMAKE_COMMAND} -E chdir ${TARN_WORK_DIR}/unpacked ${CMAKE_COMMAND} -E tar xf ${archive})
  file(GLOB top LIST_DIRECTORIES true ${TARN_WORK_DIR}/unpacked/*)
  file(RENAME ${top} ${moved})

  # What it holds: the DLLs, their import libraries, the tool, the headers, the CMake package, the
  # pkg-config file and the sample plugins.
  foreach(file bin/tarn-bases.dll bin/tarn-platform-common.dll lib/libtarn-bases.dll.a
               lib/libtarn-platform-common.dll.a bin/tarn.exe include/tarn/Tarn.h include/tarn/Version.h
               ${TARN_LIBDIR}/cmake/TarnPlatformCommon/TarnPlatformCommonConfig.cmake
               ${TARN_LIBDIR}/cmake/TarnPlatformCommon/TarnPlatformCommonConfigVersion.cmake
               ${TARN_LIBDIR}/cmake/TarnPlatformCommon/TarnPlugin.cmake
               ${TARN_LIBDIR}/pkgconfig/tarn-platform-common.pc plugins/sample-codec.dll plugins/sample-deint.dll
               plugins/sample-analytics.dll)
    if(NOT EXISTS ${moved}/${file})
      message(FATAL_ERROR "the archive has no ${file}")
    endif()
  endforeach()
  # Every program and DLL stripped, and every DLL it imports either in the archive's bin/ or one of
  # the system's.
  set(system_dlls advapi32 bcrypt gdi32 gdiplus kernel32 msvcrt msvfw32 ole32 oleaut32 shell32 user32
    ws2_32)
  file(GLOB_RECURSE binaries ${moved}/*.dll ${moved}/*.exe)
  foreach(binary IN LISTS binaries)
    file(RELATIVE_PATH name ${moved} ${binary})
    run("sections of ${name}" ${TARN_OBJDUMP} -h ${binary})
    if(run_output MATCHES "\\.debug_")
      message(FATAL_ERROR "${name} is not stripped")
    endif()
    run("imports of ${name}" ${TARN_OBJDUMP} -p ${binary})
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${run_output}")
    foreach(import IN LISTS imports)
      string(REGEX REPLACE "^DLL Name: " "" dll "${import}")
      string(TOLOWER "${dll}" dll_lower)
      string(REGEX REPLACE "\\.dll$" "" base "${dll_lower}")
      if(NOT base IN_LIST system_dlls AND NOT base MATCHES "^api-ms-win-" AND NOT EXISTS ${moved}/bin/${dll})
        message(FATAL_ERROR "${name} needs ${dll}, which the archive does not hold")
      endif()
    endforeach()
  endforeach()

  # The README's consumer through the CMake package, cross-built with the same toolchain (its
  # find_package looks only under the toolchain's root paths, which the prefix joins).
  string(REPLACE "/" "\\" wine_bin "Z:${moved}/bin")
  set(run_prefix ${CMAKE_COMMAND} -E env WINEPATH=${wine_bin} ${TARN_EMULATOR})
  set(source ${TARN_WORK_DIR}/readme/source)
  tarn_write_readme_consumer(${TARN_README} ${source})
  set(build ${TARN_WORK_DIR}/readme/cmake-build)
  run("configure the README consumer" ${CMAKE_COMMAND} -S ${source} -B ${build} -DCMAKE_PREFIX_PATH=${moved}
    -DCMAKE_TOOLCHAIN_FILE=${TARN_TOOLCHAIN_FILE} -DCMAKE_FIND_ROOT_PATH=${moved})
  tarn_check_package_dir(${build} ${moved})
  run("build the README consumer" ${CMAKE_COMMAND} --build ${build})
  run("run the README consumer (CMake)" ${run_prefix} ${build}/app.exe)
  string(REPLACE "\r" "" out "${run_output}")
  tarn_check_readme_output("CMake" "${out}" ${TARN_VERSION})

  # The plain compiler with the pkg-config file's flags only.
  set(ENV{PKG_CONFIG_PATH} ${moved}/${TARN_LIBDIR}/pkgconfig)
  run("pkg-config" ${TARN_PKG_CONFIG} --cflags --libs tarn-platform-common)
  separate_arguments(pc_flags UNIX_COMMAND "${run_output}")
  run("build the README consumer with pkg-config" ${TARN_CXX_COMPILER} ${source}/main.cpp
    -o ${source}/app.exe ${pc_flags})
  run("run the README consumer (pkg-config)" ${run_prefix} ${source}/app.exe)
  string(REPLACE "\r" "" out "${run_output}")
  tarn_check_readme_output("pkg-config" "${out}" ${TARN_VERSION})

  tarn_check_installed_tool(${moved} .exe ${TARN_VERSION} ${run_prefix})
endif()

# The package's version file: the installed major version with an equal or older minor one is
# accepted, a newer minor or another major refused with CMake's own message.
math(EXPR next_major "${major} + 1")
math(EXPR next_minor "${minor} + 1")
foreach(request "${major}.${minor}|accepted" "${major}.0|accepted" "${major}.${next_minor}|refused"
                "${next_major}|refused")
  string(REPLACE "|" ";" request "${request}")
  list(GET request 0 wanted)
  list(GET request 1 expected)
  set(dir ${TARN_WORK_DIR}/version-${wanted})
  file(WRITE ${dir}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)\nproject(versioned NONE)\n"
    "find_package(TarnPlatformCommon ${wanted} CONFIG REQUIRED)\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${dir} -B ${dir}/build -DCMAKE_PREFIX_PATH=${moved}
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected STREQUAL "accepted" AND NOT rc EQUAL 0)
    message(FATAL_ERROR "a request for version ${wanted} was refused:\n${err}")
  elseif(expected STREQUAL "refused" AND
         (rc EQUAL 0 OR NOT err MATCHES "compatible with requested version \"${wanted}\""))
    message(FATAL_ERROR "a request for version ${wanted} was not refused as expected (${rc}):\n${out}\n${err}")
  endif()
  message(STATUS "version ${wanted}: ${expected}")
endforeach()
