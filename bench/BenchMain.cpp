#include "WideVectors.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

int main (int argc, char** argv)
{
    // The message manager lets the editor benchmarks build and paint windows
    // without a display.
    const juce::ScopedJuceInitialiser_GUI juce;

    // KASMO_BENCH_LEVEL=baseline, avx or avx512 times the engine's loops of
    // that instruction set (at most what the processor has) instead of the
    // widest it has.
    if (const auto* asked = std::getenv ("KASMO_BENCH_LEVEL"))
    {
        for (auto level : { kasmo::VectorLevel::baseline, kasmo::VectorLevel::avx, kasmo::VectorLevel::avx512 })
            if (juce::String (asked).equalsIgnoreCase (kasmo::WideVectors::nameOf (level)))
                kasmo::WideVectors::limitTo (level);

        std::cerr << "Engine loops: " << kasmo::WideVectors::nameOf (kasmo::WideVectors::widest()) << std::endl;
    }

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
