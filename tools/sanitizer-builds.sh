#!/bin/sh
# Configures and builds the sanitizer builds of the core library (sourced by
# the test and fuzz scripts):
#   build-asan  AddressSanitizer + UBSan, the core library's tests and the fuzzers
#   build-tsan  ThreadSanitizer, the core library's tests that involve threads
#               (its KasmoTests holds those only, without the command line)
# Both use clang and build only what they run: no plug-in formats, no host
# tests, no benchmarks.

clang_build() {
    dir=$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DKASMO_BUILD_BENCHMARKS=OFF "$@"
}

build_asan() {
    clang_build build-asan -DKASMO_SANITIZE=address -DKASMO_BUILD_FUZZERS=ON
    cmake --build build-asan -j2 --target KasmoTests KasmoFuzzers
}

build_tsan() {
    clang_build build-tsan -DKASMO_SANITIZE=thread
    cmake --build build-tsan -j2 --target KasmoTests
}
