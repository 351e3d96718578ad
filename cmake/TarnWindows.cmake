# The Windows build: 64-bit DLLs cross-built with mingw-w64 (cmake/toolchains/mingw-w64-x86_64.cmake).
# The system's own facilities (GDI, GDI+, Video for Windows, CNG) stand where the POSIX build uses
# libpng, libjpeg, libtiff, giflib, libavcodec and OpenSSL. pugixml and libyuv, which have no Windows
# packages, are built from their Debian source packages (scripts/install-deps.sh --windows unpacks
# them under build/deps/); GoogleTest from Debian's /usr/src/googletest. Test programs run under Wine.

find_package(Threads REQUIRED)

set(TARN_DEPS_SOURCE_DIR ${PROJECT_SOURCE_DIR}/build/deps CACHE PATH
  "Where scripts/install-deps.sh --windows unpacked the pugixml and libyuv sources")
set(TARN_PUGIXML_SOURCE_DIR ${TARN_DEPS_SOURCE_DIR}/pugixml CACHE PATH "pugixml source tree")
set(TARN_LIBYUV_SOURCE_DIR ${TARN_DEPS_SOURCE_DIR}/libyuv CACHE PATH "libyuv source tree")
set(TARN_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest source tree")

function(tarn_require_source name dir file)
  if(NOT EXISTS ${dir}/${file})
    message(FATAL_ERROR "${name} source not found in ${dir} (no ${file}): run scripts/install-deps.sh "
      "--windows, or set TARN_${name}_SOURCE_DIR")
  endif()
endfunction()

# pugixml: a mingw-w64 package if there is one, otherwise its source compiled into the base library.
find_package(pugixml CONFIG QUIET)
if(NOT TARGET pugixml::pugixml)
  tarn_require_source(PUGIXML ${TARN_PUGIXML_SOURCE_DIR} src/pugixml.cpp)
  add_library(tarn_pugixml STATIC EXCLUDE_FROM_ALL ${TARN_PUGIXML_SOURCE_DIR}/src/pugixml.cpp)
  target_include_directories(tarn_pugixml SYSTEM PUBLIC ${TARN_PUGIXML_SOURCE_DIR}/src)
  add_library(pugixml::pugixml ALIAS tarn_pugixml)
endif()

# libyuv, for the colour-conversion module.
tarn_require_source(LIBYUV ${TARN_LIBYUV_SOURCE_DIR} include/libyuv.h)
file(GLOB TARN_LIBYUV_SOURCES ${TARN_LIBYUV_SOURCE_DIR}/source/*.cc)
add_library(tarn_libyuv STATIC EXCLUDE_FROM_ALL ${TARN_LIBYUV_SOURCES})
target_include_directories(tarn_libyuv SYSTEM PUBLIC ${TARN_LIBYUV_SOURCE_DIR}/include)
# Third-party code: optimised whatever the build type, its own warnings not ours.
target_compile_options(tarn_libyuv PRIVATE -O2 -w)
add_library(Tarn::libyuv ALIAS tarn_libyuv)

# Windows names: tarn-bases.dll with the import library libtarn-bases.dll.a.
set(CMAKE_SHARED_LIBRARY_PREFIX "")

# The system libraries of the Windows backend of platform/.
set(TARN_PLATFORM_SYSTEM_LIBS gdiplus gdi32 ole32 msvfw32 CACHE INTERNAL "")

# Every DLL and program in one folder, beside the compiler's runtime DLLs (the C++ interface passes
# standard-library objects between the DLLs, so they share one runtime rather than linking it
# statically), so that each program finds all it needs, on Windows and under Wine.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(TARN_WINDOWS_RUNTIME_DLLS)
set(TARN_WINDOWS_RUNTIME_DLL_NAMES libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
foreach(dll IN LISTS TARN_WINDOWS_RUNTIME_DLL_NAMES)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "the compiler's runtime DLL ${dll} was not found")
  endif()
  file(REAL_PATH "${path}" path)
  list(APPEND TARN_WINDOWS_RUNTIME_DLLS ${path})
endforeach()
file(COPY ${TARN_WINDOWS_RUNTIME_DLLS} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
if(TARN_INSTALL)
  install(FILES ${TARN_WINDOWS_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
  # They come unstripped (most of their size); a stripped install strips them as it does the targets.
  install(CODE "set(tarn_runtime_dlls \"${TARN_WINDOWS_RUNTIME_DLL_NAMES}\")
    set(tarn_runtime_dir \"${CMAKE_INSTALL_BINDIR}\")
    set(tarn_strip \"${CMAKE_STRIP}\")" COMPONENT Runtime)
  install(CODE [[
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(dll IN LISTS tarn_runtime_dlls)
        execute_process(COMMAND "${tarn_strip}" "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${tarn_runtime_dir}/${dll}"
          COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()]] COMPONENT Runtime)
endif()

# Paths of the build machine as the Windows programs see them under Wine: its root is drive Z:.
# Paths compiled into the tests (built modules, source files) carry this prefix.
set(TARN_TARGET_PATH_PREFIX "")
if(CMAKE_CROSSCOMPILING AND CMAKE_HOST_UNIX)
  set(TARN_TARGET_PATH_PREFIX "Z:")
endif()

# Programs of the build run under Wine when the build machine is not Windows: through a wrapper
# that uses the build's own Wine prefix (created on first use) unless WINEPREFIX says otherwise.
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(TARN_WINE NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_CMAKE_FIND_ROOT_PATH)
  if(TARN_WINE)
    set(TARN_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${PROJECT_BINARY_DIR}/wine-run.sh
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
      WORLD_EXECUTE @ONLY)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run.sh)
  elseif(TARN_BUILD_TESTS)
    message(WARNING "wine64 not found: the tests are built but cannot run here")
  endif()
endif()

if(TARN_BUILD_TESTS)
  tarn_require_source(GOOGLETEST ${TARN_GOOGLETEST_SOURCE_DIR} CMakeLists.txt)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${TARN_GOOGLETEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  foreach(lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
endif()

# CLI11 (header-only) for the tarn tool: the build machine's headers, seen through a folder of their
# own so that no other header of the build machine comes into the cross-build.
if(TARN_BUILD_TOOLS)
  find_path(TARN_CLI11_INCLUDE_DIR CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(cli11_dir ${PROJECT_BINARY_DIR}/cli11-include)
  file(MAKE_DIRECTORY ${cli11_dir})
  file(CREATE_LINK ${TARN_CLI11_INCLUDE_DIR}/CLI ${cli11_dir}/CLI SYMBOLIC)
  add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
  target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${cli11_dir})
endif()

# The shipped binaries all use msvcrt.dll (checked by a test, once the targets exist).
function(tarn_add_windows_runtime_test)
  set(binaries $<TARGET_FILE:tarn-bases> $<TARGET_FILE:tarn-platform-common> ${TARN_WINDOWS_RUNTIME_DLLS})
  if(TARGET tarn)
    list(APPEND binaries $<TARGET_FILE:tarn>)
  endif()
  add_test(NAME WindowsRuntime.Msvcrt
    COMMAND ${CMAKE_COMMAND} -DTARN_OBJDUMP=${CMAKE_OBJDUMP} "-DTARN_BINARIES=${binaries}"
      -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/TarnWindowsRuntime.cmake)
endfunction()
if(TARN_BUILD_TESTS AND CMAKE_OBJDUMP)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL tarn_add_windows_runtime_test)
endif()
