#!/bin/sh
# The whole test suite, in four stages (all of them unless some are named):
#   format   every C++ file of the tree is as .clang-format lays it out
#   release  builds everything in Release and runs every test, including the
#            host tests of the built VST3 and LV2 bundles
#   asan     the core library's tests under AddressSanitizer and UBSan, and a
#            short run of each fuzzer
#   tsan     the tests that involve threads, under ThreadSanitizer
# and one more that runs only when named:
#   clang-native  the capture and the reference comparison built by clang for
#            this machine's own instruction set (-march=native, FMA on most
#            x86-64 machines): the pinned digests hold there too
# Usage: sh tools/run-tests.sh [format] [release] [asan] [tsan] [clang-native]
set -eu
cd "$(dirname "$0")/.."

sh tools/install-deps.sh
. tools/sanitizer-builds.sh

stages=${*:-format release asan tsan}

for stage in $stages; do
    echo "== $stage"
    began=$(date +%s)
    case $stage in
        format)
            git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
            ;;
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
        clang-native)
            grep -qw fma /proc/cpuinfo 2>/dev/null ||
                echo "This processor has no FMA: the build cannot fuse multiply-adds, whatever its rule."
            cmake -S . -B build-clang-native -DCMAKE_BUILD_TYPE=Release \
                -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
                -DCMAKE_C_FLAGS=-march=native -DCMAKE_CXX_FLAGS=-march=native \
                -DKASMO_LTO=OFF -DKASMO_BUILD_BENCHMARKS=OFF
            cmake --build build-clang-native -j2 --target KasmoTests
            ./build-clang-native/tests/KasmoTests --gtest_filter='Capture*:Reference*'
            ;;
        *)
            echo "Unknown stage: $stage (format, release, asan, tsan or clang-native)" >&2
            exit 2
            ;;
    esac
    echo "== $stage took $(($(date +%s) - began)) s"
done
