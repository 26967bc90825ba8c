#!/bin/sh
# The whole test suite, in three stages (all of them unless some are named):
#   release  builds everything in Release and runs every test, including the
#            host tests of the built VST3 and LV2 bundles
#   asan     the core library's tests under AddressSanitizer and UBSan, and a
#            short run of each fuzzer
#   tsan     the tests that involve threads, under ThreadSanitizer
# Usage: sh tools/run-tests.sh [release] [asan] [tsan]
set -eu
cd "$(dirname "$0")/.."

sh tools/install-deps.sh
. tools/sanitizer-builds.sh

stages=${*:-release asan tsan}

for stage in $stages; do
    echo "== $stage"
    case $stage in
        release)
            cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
            cmake --build build -j2
            ctest --test-dir build -j2 --output-on-failure
            ;;
        asan)
            build_asan
            ctest --test-dir build-asan -j2 --output-on-failure
            ;;
        tsan)
            build_tsan
            # build-tsan's KasmoTests holds the threaded tests only (tests/CMakeLists.txt).
            ctest --test-dir build-tsan -j2 --output-on-failure
            ;;
        *)
            echo "Unknown stage: $stage (release, asan or tsan)" >&2
            exit 2
            ;;
    esac
done
