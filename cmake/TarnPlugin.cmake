# tarn_add_plugin(NAME SOURCES ... [OUTPUT_NAME name] [OUTPUT_DIRECTORY dir] [CXX_STANDARD 17|20|...])
#
# A plugin module for Tarn Platform Common's plugin loader: a MODULE library (never linked against,
# loaded at run time) named NAME.so on POSIX and NAME.dll on Windows, without a "lib" prefix, linked
# with Tarn::PlatformCommon. Its symbols are hidden (only what TARN_PLUGIN_EXPORT marks, the entry
# point GetPluginDesc, leaves the module); where the compiler makes STB_GNU_UNIQUE symbols (GCC on
# ELF), it is told not to, since one such symbol keeps a module mapped after the loader releases it.
# The language level is at least C++17, which the library's headers need; CXX_STANDARD asks for
# another. OUTPUT_NAME replaces NAME as the file name, OUTPUT_DIRECTORY is where the module lands.
# Further properties and libraries are added to the target NAME as usual.
include_guard(GLOBAL)
include(CheckCXXCompilerFlag)

function(tarn_add_plugin name)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME;OUTPUT_DIRECTORY;CXX_STANDARD" "SOURCES" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "tarn_add_plugin(${name}): no SOURCES")
  endif()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tarn_add_plugin(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Tarn::PlatformCommon)
  target_compile_features(${name} PRIVATE cxx_std_17)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX "${CMAKE_SHARED_MODULE_SUFFIX}"
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(ARG_CXX_STANDARD)
    set_target_properties(${name} PROPERTIES CXX_STANDARD ${ARG_CXX_STANDARD} CXX_STANDARD_REQUIRED ON)
  endif()
  if(ARG_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  endif()
  if(NOT WIN32 AND NOT APPLE)
    check_cxx_compiler_flag(-fno-gnu-unique TARN_CXX_HAS_NO_GNU_UNIQUE)
    if(TARN_CXX_HAS_NO_GNU_UNIQUE)
      target_compile_options(${name} PRIVATE -fno-gnu-unique)
    endif()
  endif()
endfunction()
