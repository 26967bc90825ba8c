// A capture of the engine's whole output, pinned bit for bit.
//
// Each scenario (CaptureScenario.cpp) renders a fixed input through a processor the way a
// host drives it (layout, preparation, blocks, parameters, tempo, bypass) and
// reduces everything that comes out, every sample of every channel, to a
// 64-bit FNV-1a digest of the floats' bits. A refactor or an optimisation
// must leave every digest as it is: the same digest is the same sound. A
// deliberate change of sound regenerates them, and the commit that does so
// says why.
//
// Every scenario runs once with each version of the loops (the baseline, AVX
// and AVX-512 ones), and each must give the same digest; a version this
// processor cannot run is skipped.
//
// The digests were produced by a Release build with g++ 12.2.0 (Debian
// 12.2.0-14+deb12u1) against glibc 2.36's libm, on x86-64. The AddressSanitizer
// build (clang 14.0.6 at -O1, the same libm) renders the same ones, and so
// does clang at -O3 for the build machine's own instruction set (-march=native,
// with FMA: the clang-native stage of tools/run-tests.sh). The engine's
// arithmetic is plain IEEE single precision, and no target may fuse a multiply
// and an add (-ffp-contract=off, cmake/KasmoFloatingPoint.cmake), which both
// compilers otherwise do wherever the instruction set allows. A different libm
// may round a sine or an exponential differently, and with it every digest.
//
// To regenerate them, on purpose only:
//     KASMO_CAPTURE_PRINT=1 ./build/tests/KasmoTests --gtest_filter='Capture*'
// prints the table of the digests this build renders, as C++ lines to paste
// over pinnedDigests below (rows that differ still fail). Nothing is rewritten
// automatically.

#include "CaptureScenario.h"
#include "WideVectors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace enginetest;

namespace
{
/** The digests of today's sound, scenario by scenario. */
const std::map<std::string, std::uint64_t> pinnedDigests = {
    { "TubeFadesToTape", 0x3dd2e21379ce52e9ull },
    { "TapeFadesToIron", 0xeca788988c44798dull },
    { "IronFadesToBbd", 0x3edc22aee25efdd0ull },
    { "BbdFadesToTubeThenIronMidFade", 0x6c00c2273389c550ull },
    { "PingPongOnThenOff", 0xe2044a08e436d100ull },
    { "Synced32ndsAt900BpmThen450", 0xfd07bff32f4349d8ull },
    { "Mono1To1", 0x5d9805eded9149d5ull },
    { "Mono1To2WithPingPong", 0x20f8896af7d3bc85ull },
    { "Stereo2To2AtDefaults", 0xf5d3db1928853ed2ull },
    { "DryDriveRisesAndGoesIdle", 0x1c884f5b09ba9037ull },
    { "Rate22050", 0x579de37013e3d540ull },
    { "Rate48000", 0xabc679932d84f98eull },
    { "Rate96000", 0x2d18de1d6993fc8aull },
    { "OneSampleBlocksWithJumps", 0x4bf279effd7e7be4ull },
    { "Blocks37WithJumps", 0xb98dfee293a52683ull },
    { "Blocks512WithJumps", 0x812478aae68a549dull },
    { "BypassOnThenOff", 0x31351c720e71480cull },
    { "ShortestDelayBlocks37At22050", 0xa4acb981fa9b07cbull },
    { "ShortestDelayMonoAt22050", 0x1d6f348aee662341ull },
    { "ShortestDelayOneSampleBlocksAt22050", 0x359d095afeb56423ull },
    { "GlideAcrossTheSplitAt22050", 0xaba11c17d13d0488ull },
};

/** FNV-1a over the bits of every sample, channel after channel. */
std::uint64_t digestOf (const juce::AudioBuffer<float>& b)
{
    auto hash = (std::uint64_t) 0xcbf29ce484222325ull;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const auto sample = b.getSample (ch, i);
            std::uint32_t bits;
            std::memcpy (&bits, &sample, sizeof (bits));
            for (int byte = 0; byte < 4; ++byte)
            {
                hash ^= (bits >> (8 * byte)) & 0xffu;
                hash *= 0x100000001b3ull;
            }
        }
    return hash;
}

/** Renders a scenario as a host would: returns every output channel. */
juce::AudioBuffer<float> renderScenario (const CaptureScenario& s, kasmo::VectorLevel level)
{
    auto p = std::make_unique<KasmoEchoProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (s.inputs));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (s.outputs));
    EXPECT_TRUE (p->setBusesLayout (layout));

    const auto prepare = [&] {
        // The loops are chosen when preparing.
        kasmo::WideVectors::limitTo (level);
        p->setRateAndBufferSizeDetails (s.rate, s.preparedBlock);
        p->prepareToPlay (s.rate, s.preparedBlock);
        kasmo::WideVectors::limitTo (kasmo::VectorLevel::avx512);
    };

    auto buffer = s.testSignal();
    juce::MidiBuffer midi;
    const auto block = [&] (int start, int n, bool bypassed) {
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        if (bypassed)
            p->processBlockBypassed (chunk, midi);
        else
            p->processBlock (chunk, midi);
    };

    EXPECT_TRUE (s.play (*p, prepare, block)) << "a change after the end of the render";
    return buffer;
}

std::string hex (std::uint64_t digest)
{
    std::ostringstream text;
    text << "0x" << std::hex << std::setw (16) << std::setfill ('0') << digest << "ull";
    return text.str();
}

bool printRequested()
{
    const auto* value = std::getenv ("KASMO_CAPTURE_PRINT");
    return value != nullptr && std::strcmp (value, "1") == 0;
}

class EngineCapture : public ::testing::TestWithParam<std::tuple<CaptureScenario, kasmo::VectorLevel>>
{
public:
    /** Each version's digest, by level. */
    using Rendered = std::map<kasmo::VectorLevel, std::uint64_t>;

    /** The digests this run rendered, by scenario name. */
    static std::map<std::string, Rendered>& rendered()
    {
        static std::map<std::string, Rendered> digests;
        return digests;
    }

    static void TearDownTestSuite()
    {
        if (! printRequested())
            return;

        std::cout << "\n// The digests this build renders (KASMO_CAPTURE_PRINT=1), for pinnedDigests:\n";
        for (const auto& s : CaptureScenario::all())
        {
            const auto found = rendered().find (s.name);
            if (found == rendered().end())
                continue;

            const auto& digests = found->second;
            if (digests.empty())
                continue;

            const auto first = digests.begin()->second;
            std::cout << "        { \"" << s.name << "\", " << hex (first) << " },";
            for (const auto& [level, digest] : digests)
                if (digest != first)
                    std::cout << " // the " << kasmo::WideVectors::nameOf (level) << " loops rendered " << hex (digest);
            std::cout << "\n";
        }
        std::cout << std::endl;
    }
};

std::string testNameOf (const ::testing::TestParamInfo<EngineCapture::ParamType>& param)
{
    return std::string (std::get<0> (param.param).name) + "_" + kasmo::WideVectors::nameOf (std::get<1> (param.param));
}
} // namespace

TEST_P (EngineCapture, RendersThePinnedDigest)
{
    const auto& [scenario, level] = GetParam();
    if (! kasmo::WideVectors::has (level))
        GTEST_SKIP() << "this processor cannot run the " << kasmo::WideVectors::nameOf (level) << " loops";

    const auto digest = digestOf (renderScenario (scenario, level));
    rendered()[scenario.name][level] = digest;

    const auto pinned = pinnedDigests.find (scenario.name);
    ASSERT_NE (pinned, pinnedDigests.end()) << "no digest pinned for " << scenario.name << " (rendered " << hex (digest)
                                            << "); KASMO_CAPTURE_PRINT=1 prints the table";
    EXPECT_EQ (hex (digest), hex (pinned->second))
        << "the sound of " << scenario.name << " changed; if on purpose, regenerate the digests with KASMO_CAPTURE_PRINT=1";
}

INSTANTIATE_TEST_SUITE_P (Capture, EngineCapture,
                          ::testing::Combine (::testing::ValuesIn (CaptureScenario::all()),
                                              ::testing::Values (kasmo::VectorLevel::baseline, kasmo::VectorLevel::avx, kasmo::VectorLevel::avx512)),
                          testNameOf);
