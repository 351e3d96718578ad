# Run with cmake -P by scripts/check-system-packages, after it has installed the Debian packages of the
# build into the system (/usr): the README's consumer built and run against them through the CMake
# package and through pkg-config, and the installed tarn, each in an environment holding only PATH.
# Inputs: TARN_README, TARN_WORK_DIR, TARN_VERSION.

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/TarnInstalledPackageTest.cmake)
tarn_require_only(TARN_README TARN_WORK_DIR TARN_VERSION)
file(REMOVE_RECURSE ${TARN_WORK_DIR})
file(MAKE_DIRECTORY ${TARN_WORK_DIR})
tarn_build_readme_consumer(${TARN_README} /usr lib ${TARN_WORK_DIR}/readme ${TARN_VERSION})
tarn_check_installed_tool(/usr "" ${TARN_VERSION})
