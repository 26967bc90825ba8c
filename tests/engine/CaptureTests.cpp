// A capture of the engine's whole output, pinned bit for bit.
//
// Each scenario below renders a fixed input through a processor the way a
// host drives it (layout, preparation, blocks, parameters, tempo, bypass) and
// reduces everything that comes out, every sample of every channel, to a
// 64-bit FNV-1a digest of the floats' bits. A refactor or an optimisation
// must leave every digest as it is: the same digest is the same sound. A
// deliberate change of sound regenerates them, and the commit that does so
// says why.
//
// Every scenario runs twice, with the baseline loops and with the AVX ones,
// and both must give the same digest; without AVX the second run is skipped.
//
// The digests were produced by a Release build with g++ 12.2.0 (Debian
// 12.2.0-14+deb12u1) against glibc 2.36's libm, on x86-64. The AddressSanitizer
// build (clang 14.0.6 at -O1, the same libm) renders the same ones: the
// engine's arithmetic is plain IEEE single precision, compiled for instruction
// sets without fused multiply-adds (x86-64's baseline and AVX), so neither
// compiler can contract it. A different libm may round a sine or an
// exponential differently, and with it every digest.
//
// To regenerate them, on purpose only:
//     KASMO_CAPTURE_PRINT=1 ./build/tests/KasmoTests --gtest_filter='Capture*'
// prints the table of the digests this build renders, as C++ lines to paste
// over pinnedDigests below (rows that differ still fail). Nothing is rewritten
// automatically.

#include "engine/EngineTestSupport.h"
#include "WideVectors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace enginetest;

namespace
{
    /** What the host does at a moment of the render: sets a parameter (by its
        ID) or, with the two names that are no parameter's, bypasses the
        plug-in ("bypass": 1 on, 0 off) or changes the play head's tempo
        ("tempo", in BPM). Changes at time 0 are made before preparing; later
        ones before the first host block that starts at or after them. */
    struct Change
    {
        double seconds;
        const char* what;
        float value;
    };

    struct Scenario
    {
        const char* name;
        double rate;
        /** The buses' channel counts. */
        int inputs, outputs;
        /** The block size given to prepareToPlay, and the host's blocks. */
        int preparedBlock, hostBlock;
        /** The length of the render. */
        double seconds;
        /** The play head's tempo; 0 for no play head at all. */
        double bpm;
        std::vector<Change> changes;
    };

    const Scenario scenarios[] = {
        // Each character, with a cross-fade to the next one halfway through;
        // Dry Drive is on in some, so that its saturators fade as well.
        { "TubeFadesToTape", 44100.0, 2, 2, 256, 256, 0.6, 0.0,
          { { 0.0, "character", 0.0f }, { 0.0, "time", 90.0f }, { 0.0, "feedback", 0.75f }, { 0.0, "warmth", 0.8f }, { 0.0, "drive", 0.5f },
            { 0.3, "character", 1.0f } } },
        { "TapeFadesToIron", 44100.0, 2, 2, 256, 256, 0.6, 0.0,
          { { 0.0, "character", 1.0f }, { 0.0, "time", 110.0f }, { 0.0, "feedback", 0.8f }, { 0.0, "warmth", 0.6f }, { 0.0, "wobble", 0.5f },
            { 0.3, "character", 2.0f } } },
        { "IronFadesToBbd", 44100.0, 2, 2, 256, 256, 0.6, 0.0,
          { { 0.0, "character", 2.0f }, { 0.0, "time", 75.0f }, { 0.0, "feedback", 0.85f }, { 0.0, "tone", 12000.0f }, { 0.0, "drive", 0.9f },
            { 0.3, "character", 3.0f } } },
        // The second change comes while the first fade still runs.
        { "BbdFadesToTubeThenIronMidFade", 44100.0, 2, 2, 256, 256, 0.6, 0.0,
          { { 0.0, "character", 3.0f }, { 0.0, "time", 130.0f }, { 0.0, "feedback", 0.7f }, { 0.0, "wobble", 0.8f }, { 0.0, "warmth", 1.0f },
            { 0.3, "character", 0.0f }, { 0.31, "character", 2.0f } } },

        { "PingPongOnThenOff", 44100.0, 2, 2, 256, 256, 0.6, 0.0,
          { { 0.0, "pingpong", 1.0f }, { 0.0, "time", 70.0f }, { 0.0, "feedback", 0.8f }, { 0.0, "mix", 0.6f }, { 0.4, "pingpong", 0.0f } } },
        { "Synced32ndsAt900BpmThen450", 44100.0, 2, 2, 256, 256, 0.4, 900.0,
          { { 0.0, "sync", 1.0f }, { 0.0, "division", 0.0f }, { 0.0, "feedback", 0.9f }, { 0.0, "mix", 0.5f }, { 0.25, "tempo", 450.0f } } },

        { "Mono1To1", 44100.0, 1, 1, 256, 256, 0.6, 0.0,
          { { 0.0, "time", 120.0f }, { 0.0, "feedback", 0.6f } } },
        { "Mono1To2WithPingPong", 44100.0, 1, 2, 256, 256, 0.6, 0.0,
          { { 0.0, "time", 100.0f }, { 0.0, "pingpong", 1.0f }, { 0.0, "feedback", 0.7f } } },
        { "Stereo2To2AtDefaults", 44100.0, 2, 2, 256, 256, 0.8, 0.0, {} },

        // Rises from Off, falls back and rests long enough for the dry path
        // to go idle again.
        { "DryDriveRisesAndGoesIdle", 44100.0, 2, 2, 256, 256, 0.8, 0.0,
          { { 0.0, "time", 140.0f }, { 0.0, "mix", 0.4f }, { 0.05, "drive", 0.8f }, { 0.25, "drive", 0.0f } } },

        { "Rate22050", 22050.0, 2, 2, 256, 256, 0.6, 0.0,
          { { 0.0, "time", 60.0f }, { 0.0, "feedback", 0.8f }, { 0.0, "tone", 18000.0f }, { 0.0, "lowcut", 20.0f } } },
        { "Rate48000", 48000.0, 2, 2, 480, 480, 0.6, 0.0,
          { { 0.0, "character", 2.0f }, { 0.0, "time", 95.0f }, { 0.0, "feedback", 0.75f }, { 0.0, "wobble", 0.4f } } },
        { "Rate96000", 96000.0, 2, 2, 512, 512, 0.4, 0.0,
          { { 0.0, "character", 1.0f }, { 0.0, "time", 45.0f }, { 0.0, "feedback", 0.7f }, { 0.0, "wobble", 0.6f } } },

        // Host blocks of one sample, of 37 samples, and of 512 samples split
        // into prepared chunks of 256, with the parameters jumping between
        // blocks (feedback up to and beyond 100%).
        { "OneSampleBlocksWithJumps", 44100.0, 2, 2, 512, 1, 0.3, 0.0,
          { { 0.0, "time", 60.0f }, { 0.0, "feedback", 0.9f }, { 0.05, "time", 40.0f }, { 0.1, "feedback", 1.05f }, { 0.15, "tone", 1500.0f },
            { 0.2, "lowcut", 600.0f }, { 0.22, "wobble", 1.0f }, { 0.25, "output", 6.0f }, { 0.27, "mix", 1.0f } } },
        { "Blocks37WithJumps", 44100.0, 2, 2, 64, 37, 0.6, 0.0,
          { { 0.0, "time", 200.0f }, { 0.0, "feedback", 0.98f }, { 0.0, "tone", 18000.0f }, { 0.0, "lowcut", 20.0f }, { 0.0, "mix", 0.0f },
            { 0.1, "mix", 1.0f }, { 0.15, "time", 35.0f }, { 0.2, "feedback", 1.1f }, { 0.3, "tone", 900.0f }, { 0.35, "lowcut", 1000.0f },
            { 0.4, "wobble", 0.9f }, { 0.45, "output", -24.0f }, { 0.5, "output", 12.0f }, { 0.55, "mix", 0.5f } } },
        { "Blocks512WithJumps", 44100.0, 2, 2, 256, 512, 0.8, 0.0,
          { { 0.0, "time", 500.0f }, { 0.0, "feedback", 1.1f }, { 0.15, "time", 80.0f }, { 0.3, "tone", 2500.0f }, { 0.4, "lowcut", 300.0f },
            { 0.5, "feedback", 0.5f }, { 0.55, "wobble", 0.0f }, { 0.6, "output", -6.0f }, { 0.7, "mix", 0.8f } } },

        { "BypassOnThenOff", 44100.0, 2, 2, 128, 128, 0.7, 0.0,
          { { 0.0, "time", 85.0f }, { 0.0, "feedback", 0.7f }, { 0.2, "bypass", 1.0f }, { 0.45, "bypass", 0.0f } } },
    };

    void PrintTo (const Scenario& s, std::ostream* out) { *out << s.name; }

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
    };

    /** Seeded noise bursts under Hann envelopes, with a click after each and
        silence between them, so that the echoes and their tails are heard on
        their own; every channel has its own seed. */
    juce::AudioBuffer<float> testSignal (int channels, int samples, double rate)
    {
        juce::AudioBuffer<float> b (channels, samples);
        b.clear();
        const auto period = (int) (0.16 * rate);
        const auto burst = (int) (0.025 * rate);
        const auto clickAt = (int) (0.08 * rate);

        for (int ch = 0; ch < channels; ++ch)
        {
            juce::Random random (4099 + 17 * ch);
            for (int start = 0; start < samples; start += period)
            {
                const auto level = 0.2f + 1.0f * random.nextFloat();
                for (int i = 0; i < burst && start + i < samples; ++i)
                {
                    const auto envelope = 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) burst));
                    b.setSample (ch, start + i, level * envelope * (2.0f * random.nextFloat() - 1.0f));
                }
                if (start + clickAt + 16 <= samples)
                    addPulse (b, ch, start + clickAt, 16, ch == 0 ? 0.8f : -0.6f);
            }
        }
        return b;
    }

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

    bool isNotParameter (const char* what)
    {
        return std::strcmp (what, "bypass") == 0 || std::strcmp (what, "tempo") == 0;
    }

    /** Renders a scenario as a host would: returns every output channel. */
    juce::AudioBuffer<float> renderScenario (const Scenario& s, bool wide)
    {
        auto p = std::make_unique<KasmoEchoProcessor>();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (s.inputs));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (s.outputs));
        EXPECT_TRUE (p->setBusesLayout (layout));

        TestPlayHead head;
        head.bpm = s.bpm;
        if (s.bpm > 0.0)
            p->setPlayHead (&head);

        for (const auto& c : s.changes)
            if (c.seconds == 0.0 && ! isNotParameter (c.what))
                setParam (*p, c.what, c.value);

        // The loops are chosen when preparing.
        kasmo::WideVectors::allow (wide);
        p->setRateAndBufferSizeDetails (s.rate, s.preparedBlock);
        p->prepareToPlay (s.rate, s.preparedBlock);
        kasmo::WideVectors::allow (true);

        const auto samples = (int) std::lround (s.seconds * s.rate);
        auto buffer = testSignal (juce::jmax (s.inputs, s.outputs), samples, s.rate);

        juce::MidiBuffer midi;
        auto bypassed = false;
        size_t next = 0;
        while (next < s.changes.size() && s.changes[next].seconds == 0.0)
            ++next;

        for (int start = 0; start < samples; start += s.hostBlock)
        {
            for (; next < s.changes.size() && (int) std::lround (s.changes[next].seconds * s.rate) <= start; ++next)
            {
                const auto& c = s.changes[next];
                if (std::strcmp (c.what, "bypass") == 0)
                    bypassed = c.value > 0.5f;
                else if (std::strcmp (c.what, "tempo") == 0)
                    head.bpm = (double) c.value;
                else
                    setParam (*p, c.what, c.value);
            }

            const auto n = juce::jmin (s.hostBlock, samples - start);
            juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
            if (bypassed)
                p->processBlockBypassed (chunk, midi);
            else
                p->processBlock (chunk, midi);
        }
        EXPECT_EQ (next, s.changes.size()) << "a change after the end of the render";

        p->setPlayHead (nullptr);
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

    class EngineCapture : public ::testing::TestWithParam<std::tuple<Scenario, bool>>
    {
    public:
        struct Rendered
        {
            std::optional<std::uint64_t> baseline, wide;
        };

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
            for (const auto& s : scenarios)
            {
                const auto found = rendered().find (s.name);
                if (found == rendered().end())
                    continue;

                const auto& [baseline, wide] = found->second;
                std::cout << "        { \"" << s.name << "\", " << hex (baseline.value_or (wide.value_or (0))) << " },";
                if (baseline.has_value() && wide.has_value() && *baseline != *wide)
                    std::cout << " // the AVX loops rendered " << hex (*wide);
                std::cout << "\n";
            }
            std::cout << std::endl;
        }
    };

    std::string testNameOf (const ::testing::TestParamInfo<EngineCapture::ParamType>& param)
    {
        return std::string (std::get<0> (param.param).name) + (std::get<1> (param.param) ? "_Avx" : "_Baseline");
    }
} // namespace

TEST_P (EngineCapture, RendersThePinnedDigest)
{
    const auto& [scenario, wide] = GetParam();
    if (wide && ! kasmo::WideVectors::available())
        GTEST_SKIP() << "this processor runs only the baseline loops";

    const auto digest = digestOf (renderScenario (scenario, wide));
    auto& mine = rendered()[scenario.name];
    (wide ? mine.wide : mine.baseline) = digest;

    const auto pinned = pinnedDigests.find (scenario.name);
    ASSERT_NE (pinned, pinnedDigests.end()) << "no digest pinned for " << scenario.name << " (rendered " << hex (digest)
                                            << "); KASMO_CAPTURE_PRINT=1 prints the table";
    EXPECT_EQ (hex (digest), hex (pinned->second))
        << "the sound of " << scenario.name << " changed; if on purpose, regenerate the digests with KASMO_CAPTURE_PRINT=1";
}

INSTANTIATE_TEST_SUITE_P (Capture, EngineCapture, ::testing::Combine (::testing::ValuesIn (scenarios), ::testing::Bool()), testNameOf);
