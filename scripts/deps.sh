#!/usr/bin/env bash
# Makes sure the Debian packages the build and the tests need are present.
# As root it installs what is missing with apt-get; otherwise it names the
# missing packages and fails.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config
  clang libclang-rt-14-dev          # fuzz targets (libFuzzer) and sanitizer runtime
  libgtest-dev libgmock-dev         # unit and end-to-end tests
  libbenchmark-dev                  # bench/
  libfreetype-dev                   # the platform's font services
  fonts-dejavu-core                 # test fonts
  fonts-dejavu-extra                # font download tests: short loca offsets, a font without fpgm and prep
  libpng-dev                        # PNG page images in the host
  xz-utils                          # unpacks the independent interpreter the render tests use
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
else
  echo "error: missing Debian packages: ${missing[*]}" >&2
  echo "install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
