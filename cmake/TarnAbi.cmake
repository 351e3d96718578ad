# The binary interface of the two shared libraries (docs/abi.md).
#  - ELF platforms: a linker version script (abi/exports.map) lets only the library's own names out.
#  - Tests (label abi): the exported symbols of each library against the checked-in list
#    abi/<platform>/<library>.symbols, and on Linux its ABI against the abidw baseline
#    abi/<platform>/<library>.abi (with abidiff, when libabigail's tools are installed).
#  - Target abi-update: rewrites the lists and baselines from the built libraries.
set(TARN_ABI_LIBRARIES tarn-bases tarn-platform-common)
set(TARN_ABI_CHECK ${PROJECT_SOURCE_DIR}/cmake/TarnAbiCheck.cmake)

if(NOT WIN32 AND NOT APPLE)
  foreach(lib IN LISTS TARN_ABI_LIBRARIES)
    target_link_options(${lib} PRIVATE LINKER:--version-script=${PROJECT_SOURCE_DIR}/abi/exports.map)
    set_property(TARGET ${lib} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/abi/exports.map)
  endforeach()
endif()

string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" TARN_ABI_PLATFORM)
set(TARN_ABI_DIR ${PROJECT_SOURCE_DIR}/abi/${TARN_ABI_PLATFORM})

# How the exported symbols are read: the dynamic symbol table of an ELF library, the export table of
# a DLL. Names are demangled by the build machine's c++filt (both platforms use the Itanium mangling).
find_program(TARN_CXXFILT NAMES c++filt)
if(WIN32)
  set(format pe)
  set(reader ${CMAKE_OBJDUMP})
else()
  set(format elf)
  set(reader ${CMAKE_NM})
endif()
find_program(TARN_ABIDW NAMES abidw)
find_program(TARN_ABIDIFF NAMES abidiff)
set(with_baseline FALSE)
if(TARN_ABIDW AND TARN_ABIDIFF AND format STREQUAL "elf")
  set(with_baseline TRUE)
endif()

if(NOT reader OR NOT TARN_CXXFILT)
  message(STATUS "ABI checks off: no symbol reader or c++filt")
  return()
endif()

set(update_commands)
foreach(lib IN LISTS TARN_ABI_LIBRARIES)
  set(args -DTARN_FORMAT=${format} -DTARN_READER=${reader} -DTARN_CXXFILT=${TARN_CXXFILT}
    -DTARN_LIBRARY=$<TARGET_FILE:${lib}> -DTARN_SYMBOLS=${TARN_ABI_DIR}/${lib}.symbols)
  set(abi_args -DTARN_ABIDW=${TARN_ABIDW} -DTARN_ABIDIFF=${TARN_ABIDIFF} -DTARN_LIBRARY=$<TARGET_FILE:${lib}>
    -DTARN_BASELINE=${TARN_ABI_DIR}/${lib}.abi -DTARN_SONAME=$<TARGET_SONAME_FILE_NAME:${lib}>)
  list(APPEND update_commands COMMAND ${CMAKE_COMMAND} ${args} -DTARN_ACTION=update-symbols -P ${TARN_ABI_CHECK})
  if(with_baseline)
    list(APPEND update_commands COMMAND ${CMAKE_COMMAND} ${abi_args} -DTARN_ACTION=update-abi -P ${TARN_ABI_CHECK})
  endif()
  if(NOT EXISTS ${TARN_ABI_DIR}/${lib}.symbols)
    # A platform without lists yet (the target abi-update makes them): nothing to compare with.
    message(STATUS "ABI checks of ${lib} off: no abi/${TARN_ABI_PLATFORM}/${lib}.symbols yet")
  elseif(TARN_BUILD_TESTS AND NOT TARN_FUZZ)
    add_test(NAME Abi.ExportedSymbols.${lib}
      COMMAND ${CMAKE_COMMAND} ${args} -DTARN_ACTION=check-symbols -P ${TARN_ABI_CHECK})
    set_tests_properties(Abi.ExportedSymbols.${lib} PROPERTIES LABELS abi)
    # The baseline is of the release build: other compilers' and sanitizers' debug information
    # describes the same interface differently.
    if(with_baseline AND NOT TARN_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      add_test(NAME Abi.Baseline.${lib}
        COMMAND ${CMAKE_COMMAND} ${abi_args} -DTARN_ACTION=check-abi -P ${TARN_ABI_CHECK})
      set_tests_properties(Abi.Baseline.${lib} PROPERTIES LABELS abi)
    endif()
  endif()
endforeach()
if(PROJECT_IS_TOP_LEVEL)
  add_custom_target(abi-update ${update_commands}
    DEPENDS ${TARN_ABI_LIBRARIES}
    COMMENT "Renewing the symbol lists and ABI baselines in ${TARN_ABI_DIR}"
    VERBATIM)
endif()
