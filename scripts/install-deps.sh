#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tool need, skipping those already present.
# Usage: scripts/install-deps.sh [--windows] [--arm64] [--checks] [extra-package ...]
#   --windows   also what the Windows cross-build needs: mingw-w64 and Wine, and the Debian source
#               packages of pugixml and libyuv (no Windows builds of them are packaged), unpacked
#               under build/deps/ (cmake/TarnWindows.cmake builds them from there)
#   --arm64     also what the 64-bit ARM Linux cross-build needs: Debian's cross compiler, qemu-user
#               and the arm64 development packages of every library (the arm64 architecture is added
#               to dpkg for them; packages already installed are left as they are)
#   --checks    also what scripts/check needs: Doxygen, clang 14 with clang-tidy, libabigail's tools
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

windows=0
arm64=0
checks=0
extra=()
for arg in "$@"; do
  case "$arg" in
    --windows) windows=1 ;;
    --arm64) arm64=1 ;;
    --checks) checks=1 ;;
    *) extra+=("$arg") ;;
  esac
done

# The libraries the build links (their development packages); the arm64 build takes the same ones
# for that architecture.
libraries=(
  libssl-dev libpugixml-dev
  libpng-dev libjpeg62-turbo-dev libtiff-dev libgif-dev
  libyuv-dev libavcodec-dev
  libgtest-dev libgmock-dev libbenchmark-dev
)
packages=(
  build-essential cmake pkg-config
  "${libraries[@]}"
  libcli11-dev
  python3 python3-pil
  # The install tests: Debian packages (cpack, dpkg-shlibdeps, file) and the installed headers also
  # compiled with clang.
  dpkg-dev file clang-14
  "${extra[@]}"
)
# googletest puts GoogleTest's sources in /usr/src/googletest; wine64 is Wine 8 on bookworm.
[ $windows -eq 1 ] && packages+=(g++-mingw-w64-x86-64-posix googletest wine64)
if [ $arm64 -eq 1 ]; then
  # Multiarch: the arm64 packages install beside the machine's own. A library installed for both
  # architectures must be the same version in both, so apt may upgrade a few of the machine's own
  # (the C library first of all) to the version of their arm64 twins.
  packages+=(g++-aarch64-linux-gnu qemu-user)
  for p in "${libraries[@]}"; do packages+=("$p:arm64"); done
fi
[ $checks -eq 1 ] && packages+=(doxygen clang-14 clang-tidy-14 abigail-tools)

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive

if [ $arm64 -eq 1 ] && [ "$(dpkg --print-architecture)" != arm64 ] &&
   ! dpkg --print-foreign-architectures | grep -qx arm64; then
  echo "install-deps: adding the arm64 architecture to dpkg" >&2
  "${sudo[@]}" dpkg --add-architecture arm64
  # The package lists must be read again to hold the arm64 packages.
  "${sudo[@]}" apt-get update -qq
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}" >&2
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ $windows -eq 1 ] || exit 0

# Source packages, through apt with a private source list (deb-src entries for the machine's own
# Debian suites) and private index folders, so that the system's apt configuration stays as it is.
# apt checks each file against the signed index.
deps="$root/build/deps"
wanted=(pugixml libyuv)
need=()
for src in "${wanted[@]}"; do
  [ -f "$deps/$src/.unpacked" ] || need+=("$src")
done
[ ${#need[@]} -eq 0 ] && exit 0

apt_dir="$deps/apt"
rm -rf "$apt_dir"
mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/download"
found=0
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  # deb822 entries of Debian's own archive, turned into deb-src entries.
  awk 'BEGIN { RS = ""; ORS = "\n\n" } /URIs:[^\n]*debian/ && /Types:[^\n]*deb/ {
         sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >> "$apt_dir/sources/debian-src.sources"
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n 's/^deb \(.*debian.*\)/deb-src \1/p' "$f" >> "$apt_dir/sources/debian-src.list"
done
[ -s "$apt_dir/sources/debian-src.sources" ] && found=1
[ -s "$apt_dir/sources/debian-src.list" ] && found=1
[ $found -eq 0 ] && { echo "install-deps: no Debian archive in the apt sources" >&2; exit 1; }
[ -s "$apt_dir/sources/debian-src.list" ] || rm -f "$apt_dir/sources/debian-src.list"
[ -s "$apt_dir/sources/debian-src.sources" ] || rm -f "$apt_dir/sources/debian-src.sources"

apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o "APT::Sandbox::User=root")
echo "install-deps: fetching the source packages ${need[*]}" >&2
apt-get "${apt_opts[@]}" update -qq
for src in "${need[@]}"; do
  (cd "$apt_dir/download" && apt-get "${apt_opts[@]}" source --download-only -qq "$src")
  orig=$(ls "$apt_dir/download/${src}_"*.orig.tar.* | head -n 1)
  rm -rf "$deps/$src"
  mkdir -p "$deps/$src"
  tar -xf "$orig" -C "$deps/$src" --strip-components=1
  touch "$deps/$src/.unpacked"
done
rm -rf "$apt_dir"
