# Sanitizer and fuzzing builds. They exist for the core library, its tests and
# the fuzzers only: the scripts build just those targets, and the host tests of
# the plug-in formats and the benchmarks are left out.
#
#   KASMO_SANITIZE=address  AddressSanitizer (with leak detection) and
#                           UndefinedBehaviorSanitizer, float-cast-overflow included
#   KASMO_SANITIZE=thread   ThreadSanitizer
#   KASMO_BUILD_FUZZERS=ON  libFuzzer's coverage instrumentation everywhere, and
#                           the fuzzers in fuzz/ (with clang and address)
#
# Every finding fails the test that made it: AddressSanitizer and UBSan stop
# at the first one (no recovery), ThreadSanitizer ends the process with a
# non-zero status. The code is built at -O1 (the framework's drawing, window,
# device and sound-file modules at -O0) without debug information or
# link-time optimisation: reports still name their functions (for lines, add
# -gline-tables-only to CMAKE_CXX_FLAGS), and the builds stay short enough to
# run on every change.

string(TOLOWER "${KASMO_SANITIZE}" _kasmo_sanitize)

# KASMO_SANITIZER names the sanitizer (address, thread, or empty when none);
# the environment of the tests that ctest runs gives full stacks, and a thread
# report ends the test.
if(_kasmo_sanitize STREQUAL "address" OR _kasmo_sanitize STREQUAL "on")
    set(KASMO_SANITIZER address)
    set(KASMO_SANITIZER_FLAGS -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all)
    set(KASMO_SANITIZER_ENVIRONMENT "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
elseif(_kasmo_sanitize STREQUAL "thread")
    set(KASMO_SANITIZER thread)
    set(KASMO_SANITIZER_FLAGS -fsanitize=thread)
    set(KASMO_SANITIZER_ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
elseif(_kasmo_sanitize STREQUAL "off" OR _kasmo_sanitize STREQUAL "")
    set(KASMO_SANITIZER "")
    set(KASMO_SANITIZER_FLAGS "")
else()
    message(FATAL_ERROR "KASMO_SANITIZE is address, thread or OFF, not '${KASMO_SANITIZE}'")
endif()

if(KASMO_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "The fuzzers need clang (libFuzzer): configure with CMAKE_CXX_COMPILER=clang++")
    endif()
    if(NOT _kasmo_sanitize STREQUAL "address" AND NOT _kasmo_sanitize STREQUAL "on")
        message(FATAL_ERROR "The fuzzers are built with KASMO_SANITIZE=address")
    endif()
endif()

if(KASMO_SANITIZER_FLAGS)
    set(KASMO_SANITIZER_BUILD TRUE)

    add_compile_options(${KASMO_SANITIZER_FLAGS} -O1 -fno-omit-frame-pointer)
    add_link_options(${KASMO_SANITIZER_FLAGS})

    # The framework's drawing, window, device and sound-file modules, which no
    # fuzzer reaches and the tests run little of, are compiled without
    # optimisation: instrumented all the same, in about half the time. The
    # rest of the framework (its core, value trees and audio code, which the
    # tests and fuzzers run much of: unoptimised, they cost more in the
    # tests' time than they save in compiling) and all of the product's code
    # stay at -O1.
    get_target_property(_kasmo_juce_modules juce::juce_gui_basics INTERFACE_JUCE_MODULE_PATH)
    foreach(_kasmo_module juce_graphics juce_gui_basics juce_gui_extra juce_audio_devices juce_audio_formats juce_audio_utils)
        set_source_files_properties(${_kasmo_juce_modules}/${_kasmo_module}/${_kasmo_module}.cpp PROPERTIES COMPILE_OPTIONS -O0)
    endforeach()

    # Coverage for libFuzzer in the library and the tests alike; only the
    # fuzzers themselves link libFuzzer's driver.
    if(KASMO_BUILD_FUZZERS)
        add_compile_options(-fsanitize=fuzzer-no-link)
    endif()
else()
    set(KASMO_SANITIZER_BUILD FALSE)
endif()
