# Install rules: libraries, headers under include/tarn/, the CMake package and the pkg-config file,
# in three components: Runtime (the shared libraries), Development (headers, CMake package,
# pkg-config file, import libraries and unversioned links) and Tools (the tarn tool, tools/).
include(CMakePackageConfigHelpers)

set(TARN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TarnPlatformCommon)

install(TARGETS tarn-bases tarn-platform-common EXPORT TarnPlatformCommonTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)

# Public headers: include/tarn/, each part's tarn/ folder and the generated <tarn/Version.h>.
foreach(dir include bases ${TARN_SUBSYSTEMS})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}/tarn/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarn
    COMPONENT Development OPTIONAL FILES_MATCHING PATTERN "*.h")
endforeach()
install(FILES ${TARN_GENERATED_INCLUDE_DIR}/tarn/Version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarn
  COMPONENT Development)

install(EXPORT TarnPlatformCommonTargets NAMESPACE Tarn:: DESTINATION ${TARN_CMAKE_DIR}
  COMPONENT Development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TarnPlatformCommonConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TarnPlatformCommonConfig.cmake INSTALL_DESTINATION ${TARN_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TarnPlatformCommonConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TarnPlatformCommonConfig.cmake
  ${PROJECT_BINARY_DIR}/TarnPlatformCommonConfigVersion.cmake
  DESTINATION ${TARN_CMAKE_DIR} COMPONENT Development)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/TarnPlugin.cmake DESTINATION ${TARN_CMAKE_DIR}  # tarn_add_plugin
  COMPONENT Development)

# The pkg-config file finds the prefix from its own place, so a moved install still describes itself.
# On Windows it names the system libraries whose functions the interface declares (GDI).
file(RELATIVE_PATH TARN_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" TARN_PC_TO_PREFIX "${TARN_PC_TO_PREFIX}")
set(TARN_PC_SYSTEM_LIBS "")
if(WIN32)
  set(TARN_PC_SYSTEM_LIBS " -lgdi32")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/tarn-platform-common.pc.in
  ${PROJECT_BINARY_DIR}/tarn-platform-common.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tarn-platform-common.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT Development)
