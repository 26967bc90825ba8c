# One rule for floating-point arithmetic on every target, the framework's
# code included: a * b + c rounds the product and then the sum, and is never
# fused into one multiply-add.
#
# The engine's output is pinned bit for bit (tests/dsp/engine/CaptureTests.cpp),
# its loops compiled for AVX must equal the baseline ones and the reference
# loop, and a render must equal playback. A compiler that fuses wherever the
# instruction set offers it would break all three from one build to the next,
# and both do by default as soon as the target has FMA (-march=native on most
# x86-64 machines of the last decade, -mfma, every arm64 Mac): clang 14 and
# GCC 12 at -march=native put some seven thousand fused multiply-adds into
# the echo loop alone, none with this rule.
# -ffast-math and its kin stay off as well: they also let the compiler drop
# the NaN and infinity checks the robustness tests rely on.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(-ffp-contract=off)
else()
    message(WARNING "Kasmo Echo: no rule against fused multiply-adds is known for ${CMAKE_CXX_COMPILER_ID}; "
                    "the capture digests may not hold")
endif()
