# Packages of a top-level build, made with cpack in the build tree (packages land in <build>/packages):
#   cpack -G DEB    Debian packages, one per install component (cmake/TarnInstall.cmake):
#                   libtarn-platform-commonN (Runtime), libtarn-platform-common-dev (Development) and
#                   tarn-tools (Tools)
#   cpack -G ZIP    on the Windows build: one archive of everything installed
# Installed files are stripped. The run-time libraries carry the RUNPATH of the install ($ORIGIN).

set(CPACK_PACKAGE_NAME tarn-platform-common)
set(CPACK_PACKAGE_VENDOR "Tarn")
set(CPACK_PACKAGE_CONTACT "Tarn developers <dev@tarn.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "platform library of the Tarn video-management product")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB)
endif()

# The archive: one folder holding the whole install.
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

# Debian packages, named after the library's SONAME as Debian names library packages.
set(CPACK_DEB_COMPONENT_INSTALL ON)
if(NOT WIN32)
  set(CPACK_COMPONENTS_ALL Runtime Development Tools)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tool's own libraries, for dpkg-shlibdeps: where they were built (the tool's dependency on their
# package is the component dependency below).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS)
foreach(lib tarn-bases tarn-platform-common)
  get_target_property(dir ${lib} BINARY_DIR)
  list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${dir})
endforeach()
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)  # a component dependency is one on the same version

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtarn-platform-common${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# libavcodec is loaded at run time (for the installed codec list), so shlibdeps cannot see it.
if(LIBAVCODEC_VERSION MATCHES "^([0-9]+)\\.")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "libavcodec${CMAKE_MATCH_1}")
endif()
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "Tarn Platform Common: the shared libraries libtarn-platform-common and libtarn-bases")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtarn-platform-common-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "Tarn Platform Common: headers, CMake package and pkg-config file (C++17 or later)")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME tarn-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_TOOLS_DEPENDS Runtime)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
  "Tarn Platform Common: the tarn command-line tool")

include(CPack)
