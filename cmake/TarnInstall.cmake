# Install rules: libraries, headers under include/tarn/, the CMake package and the pkg-config file.
include(CMakePackageConfigHelpers)

set(TARN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TarnPlatformCommon)

install(TARGETS tarn-bases tarn-platform-common EXPORT TarnPlatformCommonTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

# Public headers: include/tarn/ and each part's tarn/ folder.
foreach(dir include bases ${TARN_SUBSYSTEMS})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}/tarn/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarn
    OPTIONAL FILES_MATCHING PATTERN "*.h")
endforeach()

install(EXPORT TarnPlatformCommonTargets NAMESPACE Tarn:: DESTINATION ${TARN_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TarnPlatformCommonConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TarnPlatformCommonConfig.cmake INSTALL_DESTINATION ${TARN_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TarnPlatformCommonConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TarnPlatformCommonConfig.cmake
  ${PROJECT_BINARY_DIR}/TarnPlatformCommonConfigVersion.cmake DESTINATION ${TARN_CMAKE_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/TarnPlugin.cmake DESTINATION ${TARN_CMAKE_DIR})  # tarn_add_plugin

# The pkg-config file finds the prefix from its own place, so a moved install still describes itself.
file(RELATIVE_PATH TARN_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" TARN_PC_TO_PREFIX "${TARN_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/tarn-platform-common.pc.in
  ${PROJECT_BINARY_DIR}/tarn-platform-common.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tarn-platform-common.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
