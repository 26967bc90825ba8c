#include "CaptureScenario.h"

#include <cmath>
#include <cstring>

namespace enginetest
{

const std::vector<CaptureScenario>& CaptureScenario::all()
{
    // One row per entry, laid out by hand.
    // clang-format off
    static const std::vector<CaptureScenario> scenarios {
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

        // The shortest delay (a synced 1/32 at a tempo that holds it at 1 ms)
        // reads closer behind the writes at 22.05 kHz than one of the loop's
        // stretches is long: a chunk of 37 or 256 samples splits its
        // stretches, with ping-pong, wobble and a cross-fade on top, and in
        // mono, where the loop reads one line four samples at a time.
        { "ShortestDelayBlocks37At22050", 22050.0, 2, 2, 64, 37, 0.6, 20000.0,
          { { 0.0, "sync", 1.0f }, { 0.0, "division", 0.0f }, { 0.0, "feedback", 0.9f }, { 0.0, "mix", 0.6f }, { 0.0, "wobble", 0.0f },
            { 0.25, "pingpong", 1.0f }, { 0.4, "wobble", 1.0f }, { 0.45, "character", 3.0f } },
          true },
        { "ShortestDelayMonoAt22050", 22050.0, 1, 1, 256, 256, 0.5, 20000.0,
          { { 0.0, "sync", 1.0f }, { 0.0, "division", 0.0f }, { 0.0, "feedback", 0.85f }, { 0.0, "wobble", 0.0f }, { 0.0, "character", 2.0f },
            { 0.3, "wobble", 0.6f } },
          true },
        // A one-sample block is two oversampled samples, fewer than the reads
        // are behind the writes: nothing splits, but every read lands among
        // what the last few dozen chunks wrote.
        { "ShortestDelayOneSampleBlocksAt22050", 22050.0, 2, 2, 512, 1, 0.3, 20000.0,
          { { 0.0, "sync", 1.0f }, { 0.0, "division", 0.0f }, { 0.0, "feedback", 0.8f }, { 0.0, "wobble", 0.5f }, { 0.0, "character", 1.0f },
            { 0.15, "pingpong", 1.0f } } },
        // The delay glides from 8.3 ms down to 1 ms, across the length below
        // which the loop splits its stretches, and back up again.
        { "GlideAcrossTheSplitAt22050", 22050.0, 2, 2, 256, 256, 0.9, 900.0,
          { { 0.0, "sync", 1.0f }, { 0.0, "division", 0.0f }, { 0.0, "feedback", 0.85f }, { 0.0, "wobble", 0.0f }, { 0.1, "tempo", 20000.0f },
            { 0.6, "tempo", 900.0f } },
          true },
    };
    // clang-format on

    return scenarios;
}

juce::AudioBuffer<float> CaptureScenario::testSignal() const
{
    const auto channels = juce::jmax (inputs, outputs);
    const auto samples = (int) std::lround (seconds * rate);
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

namespace
{
bool isNotParameter (const char* what)
{
    return std::strcmp (what, "bypass") == 0 || std::strcmp (what, "tempo") == 0;
}
} // namespace

bool CaptureScenario::play (KasmoEchoProcessor& p, const std::function<void()>& prepare,
                            const std::function<void (int start, int numSamples, bool bypassed)>& block) const
{
    TestPlayHead head;
    head.bpm = bpm;
    if (bpm > 0.0)
        p.setPlayHead (&head);

    for (const auto& c : changes)
        if (c.seconds == 0.0 && ! isNotParameter (c.what))
            setParam (p, c.what, c.value);

    prepare();

    const auto samples = (int) std::lround (seconds * rate);
    auto bypassed = false;
    size_t next = 0;
    while (next < changes.size() && changes[next].seconds == 0.0)
        ++next;

    for (int start = 0; start < samples; start += hostBlock)
    {
        for (; next < changes.size() && (int) std::lround (changes[next].seconds * rate) <= start; ++next)
        {
            const auto& c = changes[next];
            if (std::strcmp (c.what, "bypass") == 0)
                bypassed = c.value > 0.5f;
            else if (std::strcmp (c.what, "tempo") == 0)
                head.bpm = (double) c.value;
            else
                setParam (p, c.what, c.value);
        }

        block (start, juce::jmin (hostBlock, samples - start), bypassed);
    }

    p.setPlayHead (nullptr);
    return next == changes.size();
}

void PrintTo (const CaptureScenario& s, std::ostream* out) { *out << s.name; }

} // namespace enginetest
