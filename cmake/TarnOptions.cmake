# Compiler settings shared by every target of the project.

# The colour equations are specified in IEEE double arithmetic: no fused multiply-adds anywhere.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-ffp-contract=off)
endif()

# Sanitizers for every target: TARN_SANITIZE=ON (address and undefined behaviour) or thread. The fuzz
# build (TARN_FUZZ, clang only) adds libFuzzer's coverage instrumentation to the address and
# undefined-behaviour checks; fuzz/ links its programs with libFuzzer itself.
if(TARN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TARN_FUZZ needs clang (e.g. CC=clang-14 CXX=clang++-14)")
  endif()
  if(TARN_SANITIZE)
    message(FATAL_ERROR "TARN_FUZZ brings its own sanitizers; leave TARN_SANITIZE off")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(TARN_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(TARN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Warnings for the project's own code (not for third-party headers, which come in as system includes).
function(tarn_target_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      # GCC 12 reports false -Wrestrict and -Warray-bounds positives inside libstdc++'s inlined
      # std::string code (GCC bug 105651), wherever strings are concatenated at -O2.
      target_compile_options(${target} PRIVATE -Wno-restrict -Wno-array-bounds)
    endif()
  elseif(MSVC)
    target_compile_options(${target} PRIVATE /W4)
  endif()
endfunction()

# tarn_add_subsystem(NAME SOURCES ... [LIBS ...])
# An object library tarn_NAME whose objects go into libtarn-platform-common. Its public headers live in
# NAME/tarn/ and are included as <tarn/Header.h>; library-internal headers are included from the
# repository root ("platform/Module.h").
function(tarn_add_subsystem name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    # A subsystem with headers only so far.
    add_library(tarn_${name} INTERFACE)
    target_include_directories(tarn_${name} INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/${name}>)
    target_link_libraries(tarn_${name} INTERFACE Tarn::Bases ${ARG_LIBS})
    return()
  endif()
  add_library(tarn_${name} OBJECT ${ARG_SOURCES})
  target_include_directories(tarn_${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<BUILD_INTERFACE:${TARN_GENERATED_INCLUDE_DIR}>
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/${name}>)
  target_include_directories(tarn_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  foreach(other IN LISTS TARN_SUBSYSTEMS)
    target_include_directories(tarn_${name} PRIVATE ${PROJECT_SOURCE_DIR}/${other})
  endforeach()
  target_compile_definitions(tarn_${name} PRIVATE TARN_BUILDING_LIBRARY)
  target_link_libraries(tarn_${name} PUBLIC Tarn::Bases ${ARG_LIBS})
  tarn_target_warnings(tarn_${name})
endfunction()
