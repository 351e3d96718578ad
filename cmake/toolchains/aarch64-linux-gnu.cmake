# Cross-build for 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu) and the arm64
# packages of every dependency, installed beside the build machine's own (multiarch).
#   cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
# Test programs run under qemu-aarch64. It is given no sysroot (-L): without one it starts programs
# with the arm64 packages' own loader and C library, which match the libraries they link. The cross
# toolchain's sysroot (/usr/aarch64-linux-gnu) holds another C library; mixing the two makes every
# program that starts a thread hang.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

find_program(CMAKE_C_COMPILER NAMES aarch64-linux-gnu-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES aarch64-linux-gnu-g++ REQUIRED)
find_program(TARN_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(TARN_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TARN_QEMU_AARCH64})
endif()

# Libraries and packages of the arm64 architecture only (multiarch folders under /usr); headers are
# shared with the build machine's packages; programs come from the build machine. Root paths given
# on the command line (-DCMAKE_FIND_ROOT_PATH=<prefix>, a scratch install) are kept ahead of these.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/lib/aarch64-linux-gnu /usr)
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
