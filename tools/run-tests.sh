#!/bin/sh
# Builds everything (plug-ins, tests, tools, benchmarks) and runs the whole
# test suite, including the host tests of the built VST3 and LV2 bundles.
set -eu
cd "$(dirname "$0")/.."

sh tools/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j2
ctest --test-dir build -j2 --output-on-failure
