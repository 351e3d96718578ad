# Checks that every Windows binary named imports msvcrt.dll and no Universal C Runtime DLL (the C
# runtime a consumer's toolchain must match, docs/windows.md).
#   cmake -DTARN_OBJDUMP=<objdump> "-DTARN_BINARIES=<file>;..." -P TarnWindowsRuntime.cmake
foreach(binary IN LISTS TARN_BINARIES)
  execute_process(COMMAND ${TARN_OBJDUMP} -p ${binary} OUTPUT_VARIABLE out RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${binary}: ${TARN_OBJDUMP} -p failed")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${out}")
  string(TOLOWER "${imports}" imports)
  if(NOT imports MATCHES "dll name: msvcrt\\.dll")
    message(FATAL_ERROR "${binary} does not import msvcrt.dll: ${imports}")
  endif()
  if(imports MATCHES "ucrtbase|api-ms-win-crt")
    message(FATAL_ERROR "${binary} imports the Universal C Runtime: ${imports}")
  endif()
  message(STATUS "${binary}: msvcrt.dll")
endforeach()
