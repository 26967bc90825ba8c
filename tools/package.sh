#!/bin/sh
# Builds the Debian package build/kasmo-echo_<version>_<architecture>.deb from
# the release build in build/, building first whatever it still lacks (after
# the quick start: the manual pages and the icon).
set -eu
cd "$(dirname "$0")/.."

sh tools/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j2 --target KasmoEcho_All kasmo-echo kasmo-install-files
cpack --config build/CPackConfig.cmake -G DEB -B build
