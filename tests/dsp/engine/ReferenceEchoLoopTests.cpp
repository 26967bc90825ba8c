// The compiled echo loops against the reference loop written sample by
// sample: the same engine, once with each, over every scenario of the
// capture, must give the same output bit for bit and publish the same echo
// level chunk for chunk. The capture pins what the engine sounds like; this
// says that the lanes, stretches and passes of the fast loops compute the
// loop as designed. The scenarios marked for it read so close behind the
// writes that the loops split their stretches; the reference counts those
// reads, so that a change of the table cannot quietly lose that path.

#include "CaptureScenario.h"
#include "ReferenceEchoEngine.h"
#include "WideVectors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>

using namespace enginetest;

namespace
{
std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

class ReferenceEchoLoopComparison : public ::testing::TestWithParam<std::tuple<CaptureScenario, kasmo::VectorLevel>>
{
};

std::string testNameOf (const ::testing::TestParamInfo<ReferenceEchoLoopComparison::ParamType>& param)
{
    return std::string (std::get<0> (param.param).name) + "_" + kasmo::WideVectors::nameOf (std::get<1> (param.param));
}
} // namespace

TEST_P (ReferenceEchoLoopComparison, CompiledLoopsGiveTheReferenceBitForBit)
{
    // Named copies, not structured bindings: lambdas below capture them.
    const auto& scenario = std::get<0> (GetParam());
    const auto level = std::get<1> (GetParam());
    if (! kasmo::WideVectors::has (level))
        GTEST_SKIP() << "this processor cannot run the " << kasmo::WideVectors::nameOf (level) << " loops";

    // The processor only reads the parameters and the tempo into settings,
    // as it does for its own engine; the engines are driven here, chunk by
    // chunk as the bypass fader hands them over (it runs them while bypassed
    // as well, so bypass changes nothing at this level).
    KasmoEchoProcessor p;
    kasmo::EchoEngine compiled;
    kasmo::ReferenceEchoEngine reference;
    auto compiledOut = scenario.testSignal();
    auto referenceOut = scenario.testSignal();
    auto mismatches = 0;

    const auto prepare = [&] {
        kasmo::WideVectors::limitTo (level);
        for (auto* engine : { &compiled, static_cast<kasmo::EchoEngine*> (&reference) })
        {
            engine->prepare (scenario.rate, scenario.preparedBlock, scenario.outputs);
            engine->reset (p.currentSettings());
        }
        kasmo::WideVectors::limitTo (kasmo::VectorLevel::avx512);
    };

    const auto block = [&] (int start, int n, bool) {
        for (int offset = start; offset < start + n; offset += scenario.preparedBlock)
        {
            const auto length = juce::jmin (scenario.preparedBlock, start + n - offset);
            const auto settings = p.currentSettings();
            juce::AudioBuffer<float> a (compiledOut.getArrayOfWritePointers(), scenario.outputs, offset, length);
            juce::AudioBuffer<float> b (referenceOut.getArrayOfWritePointers(), scenario.outputs, offset, length);

            // A mono input on a stereo output becomes dual mono, as the processor does it.
            if (scenario.inputs == 1 && scenario.outputs == 2)
                for (auto* chunk : { &a, &b })
                    chunk->copyFrom (1, 0, *chunk, 0, 0, length);

            const auto compiledPublished = compiled.process (a, settings);
            const auto referencePublished = reference.process (b, settings);

            // The level follows the peak the loop returns.
            if (compiledPublished.echoLevel != referencePublished.echoLevel && mismatches++ == 0)
                ADD_FAILURE() << "echo level " << compiledPublished.echoLevel << " against " << referencePublished.echoLevel
                              << " in the chunk at sample " << offset;

            for (int ch = 0; ch < scenario.outputs; ++ch)
                for (int i = 0; i < length; ++i)
                    if (bitsOf (a.getSample (ch, i)) != bitsOf (b.getSample (ch, i)) && mismatches++ == 0)
                        ADD_FAILURE() << "channel " << ch << ", sample " << offset + i << ": " << a.getSample (ch, i) << " against "
                                      << b.getSample (ch, i);
        }
    };

    kasmo::ReferenceEchoLoop::takeReadsWithinAStretch();
    EXPECT_TRUE (scenario.play (p, prepare, block));
    EXPECT_EQ (mismatches, 0) << "values differing from the reference loop's";

    const auto readsWithinAStretch = kasmo::ReferenceEchoLoop::takeReadsWithinAStretch();
    RecordProperty ("readsWithinAStretch", readsWithinAStretch);
    if (scenario.splitsStretches)
        EXPECT_GT (readsWithinAStretch, 0) << "no read came close enough behind the writes to split a stretch";
    else
        EXPECT_EQ (readsWithinAStretch, 0) << "reads split stretches in a scenario not marked for it";
}

INSTANTIATE_TEST_SUITE_P (Reference, ReferenceEchoLoopComparison,
                          ::testing::Combine (::testing::ValuesIn (CaptureScenario::all()),
                                              ::testing::Values (kasmo::VectorLevel::baseline, kasmo::VectorLevel::avx, kasmo::VectorLevel::avx512)),
                          testNameOf);
