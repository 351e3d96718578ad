# Run by ctest (cmake -P): installs the build into a scratch prefix and compiles each installed header
# alone, as the only include of a file, at C++17, at C++20 and at the level the package asks for,
# with warnings as errors (the headers included as the project's own, not as system headers), against
# the CMake package: with the build's compiler (and toolchain) and, natively, with each compiler of
# TARN_OTHER_COMPILERS as well.

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/TarnInstalledPackageTest.cmake)
tarn_install_scratch()

file(GLOB headers RELATIVE ${prefix}/include ${prefix}/include/tarn/*.h)
list(LENGTH headers count)
if(count LESS 20)
  message(FATAL_ERROR "only ${count} headers installed under ${prefix}/include/tarn")
endif()
set(source ${TARN_WORK_DIR}/source)
set(sources)
foreach(header IN LISTS headers)
  string(REGEX REPLACE "[/.]" "_" name "${header}")
  file(WRITE ${source}/${name}.cpp "#include <${header}>\n")
  list(APPEND sources ${name}.cpp)
endforeach()
list(JOIN sources " " sources)
file(WRITE ${source}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(TarnHeadersAlone CXX)
find_package(TarnPlatformCommon CONFIG REQUIRED)
foreach(standard 17 20)
  add_library(headers_cxx\${standard} OBJECT ${sources})
  set_target_properties(headers_cxx\${standard} PROPERTIES CXX_STANDARD \${standard}
    CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF NO_SYSTEM_FROM_IMPORTED ON)
  target_compile_options(headers_cxx\${standard} PRIVATE -Wall -Wextra -Wpedantic -Werror)
  target_link_libraries(headers_cxx\${standard} PRIVATE Tarn::PlatformCommon)
endforeach()
# No language level of its own: what the package asks for, over the compiler's default (clang 14's
# is C++14).
add_library(headers_package_level OBJECT ${sources})
set_target_properties(headers_package_level PROPERTIES NO_SYSTEM_FROM_IMPORTED ON)
target_compile_options(headers_package_level PRIVATE -Wall -Wextra -Wpedantic -Werror)
target_link_libraries(headers_package_level PRIVATE Tarn::PlatformCommon)
")

set(compilers ${TARN_CXX_COMPILER})
file(REAL_PATH ${TARN_CXX_COMPILER} seen)
if(NOT TARN_TOOLCHAIN_FILE)
  foreach(other IN LISTS TARN_OTHER_COMPILERS)
    if(other)
      file(REAL_PATH ${other} real)
      if(NOT real IN_LIST seen)
        list(APPEND compilers ${other})
        list(APPEND seen ${real})
      endif()
    endif()
  endforeach()
endif()
set(cross_args)
if(TARN_TOOLCHAIN_FILE)
  set(cross_args -DCMAKE_TOOLCHAIN_FILE=${TARN_TOOLCHAIN_FILE} -DCMAKE_FIND_ROOT_PATH=${prefix})
endif()
set(index 0)
foreach(compiler IN LISTS compilers)
  math(EXPR index "${index} + 1")
  set(build ${TARN_WORK_DIR}/build-${index})
  run("configure with ${compiler}" ${CMAKE_COMMAND} -S ${source} -B ${build} -G ${TARN_GENERATOR}
    -DCMAKE_CXX_COMPILER=${compiler} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    ${cross_args})
  run("compile ${count} headers alone at C++17, C++20 and the package's level with ${compiler}"
    ${CMAKE_COMMAND} --build ${build} -j 4)
endforeach()
