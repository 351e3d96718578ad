#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tool need, skipping those already present.
# Usage: scripts/install-deps.sh [extra-package ...]
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libssl-dev libpugixml-dev
  libpng-dev libjpeg62-turbo-dev libtiff-dev libgif-dev
  libyuv-dev libavcodec-dev
  libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-pil
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}" >&2
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
