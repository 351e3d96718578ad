# The API reference: HTML from the installed headers, built by the target docs when Doxygen is found.
# Warnings are errors, so an undocumented public declaration fails the build of the reference.
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  return()
endif()

# The folders whose tarn/ headers are installed (cmake/TarnInstall.cmake installs the same set).
# Headers show as included: <tarn/Name.h>.
set(TARN_DOC_INPUTS)
set(TARN_DOC_STRIP)
foreach(dir include bases ${TARN_SUBSYSTEMS})
  if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}/tarn)
    string(APPEND TARN_DOC_INPUTS " \"${PROJECT_SOURCE_DIR}/${dir}/tarn\"")
    string(APPEND TARN_DOC_STRIP " \"${PROJECT_SOURCE_DIR}/${dir}\"")
  endif()
endforeach()
# <tarn/Version.h> is made from include/tarn/Version.h.in at configure time.
string(APPEND TARN_DOC_INPUTS " \"${TARN_GENERATED_INCLUDE_DIR}/tarn/Version.h\"")
string(APPEND TARN_DOC_STRIP " \"${TARN_GENERATED_INCLUDE_DIR}\"")
set(TARN_DOC_OUTPUT ${PROJECT_BINARY_DIR}/docs)
configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${TARN_DOC_OUTPUT}/Doxyfile @ONLY)
add_custom_target(docs
  COMMAND ${DOXYGEN_EXECUTABLE} ${TARN_DOC_OUTPUT}/Doxyfile
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "API reference in ${TARN_DOC_OUTPUT}/html"
  VERBATIM)
