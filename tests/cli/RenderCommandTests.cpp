#include "cli/CliTestSupport.h"

#include "KasmoEchoProcessor.h"
#include "OfflineRenderer.h"

#include <unistd.h>

using namespace clitest;

namespace
{
constexpr int rate = 48000;

class Render : public ScratchFolder
{
protected:
    /** Writes IN as 32-bit float WAV and returns its path. */
    std::string input (const juce::AudioBuffer<float>& audio, const char* name = "in.wav", int sampleRate = rate)
    {
        writeSound (file (name), audio, sampleRate);
        return file (name).getFullPathName().toStdString();
    }

    std::string path (const char* name) const { return file (name).getFullPathName().toStdString(); }

    /** Renders IN to a 32-bit float OUT with extra arguments; fails the test if the command fails. */
    juce::AudioBuffer<float> render (const std::string& in, std::vector<std::string> extra = {}, const char* out = "out.wav")
    {
        std::vector<std::string> args { "render", in, path (out), "--format", "wav32f" };
        args.insert (args.end(), extra.begin(), extra.end());
        const auto run = runCommand (args);
        EXPECT_EQ (run.exitCode, 0) << run.err;
        return readSound (file (out)).audio;
    }
};

/** An impulse of the given height at one sample, in every channel. */
juce::AudioBuffer<float> impulse (int channels, int length, int at, float height = 0.5f)
{
    juce::AudioBuffer<float> b (channels, length);
    b.clear();

    for (int ch = 0; ch < channels; ++ch)
        b.setSample (ch, at, height);

    return b;
}

int loudestIndex (const juce::AudioBuffer<float>& b, int channel, int from = 0)
{
    auto best = from;

    for (int i = from; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (channel, i)) > std::abs (b.getSample (channel, best)))
            best = i;

    return best;
}

/** The index of the last sample at or above the automatic tail's threshold in any channel; -1 if none. */
int lastAudible (const juce::AudioBuffer<float>& b)
{
    for (int i = b.getNumSamples(); --i >= 0;)
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            if (std::abs (b.getSample (ch, i)) >= OfflineRenderer::quietLevel)
                return i;

    return -1;
}
} // namespace

TEST_F (Render, WritesTheEchoAtTheInputsRateAsTwentyFourBitWavByDefault)
{
    const auto dry = bursts (2, 0.5, 44100);
    const auto in = input (dry, "in.wav", 44100);
    const auto run = runCommand ({ "render", in, path ("out.wav") });

    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (run.err, "");
    EXPECT_NE (run.out.find ("24-bit WAV, 2 channels, 44100 Hz"), std::string::npos) << run.out;

    const auto out = readSound (file ("out.wav"));
    EXPECT_EQ (out.sampleRate, 44100);
    EXPECT_EQ (out.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    ASSERT_EQ (out.audio.getNumChannels(), 2);
    EXPECT_GT (out.audio.getNumSamples(), dry.getNumSamples());

    // The echoes: the default 375 ms delay puts sound where the input's
    // quarter-second bursts left silence.
    const auto gapAfterLastBurst = juce::roundToInt (0.45 * 44100);
    EXPECT_GT (out.audio.getMagnitude (0, dry.getNumSamples(), out.audio.getNumSamples() - dry.getNumSamples()), 0.01f);
    EXPECT_EQ (dry.getMagnitude (0, gapAfterLastBurst, dry.getNumSamples() - gapAfterLastBurst), 0.0f);
}

TEST_F (Render, ReadsWavAiffFlacAndOggVorbisAlike)
{
    const auto dry = bursts (2, 0.5, rate);
    const struct
    {
        const char* name;
        int format;
        float tolerance;
    } inputs[] = {
        { "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 0.0f },
        { "in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 0.0f },
        { "in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 0.0f },
        { "in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.1f }, // lossy: close, not equal
    };

    juce::AudioBuffer<float> reference;

    for (const auto& i : inputs)
    {
        SCOPED_TRACE (i.name);
        writeSound (file (i.name), dry, rate, i.format);
        const auto out = render (path (i.name), { "--tail", "0.5" });

        ASSERT_EQ (out.getNumSamples(), dry.getNumSamples() + rate / 2);

        if (reference.getNumSamples() == 0)
            reference = out;
        else if (i.tolerance == 0.0f)
            EXPECT_TRUE (sameSamples (out, reference));
        else
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_NEAR (out.getRMSLevel (ch, 0, out.getNumSamples()), reference.getRMSLevel (ch, 0, out.getNumSamples()), i.tolerance);
    }
}

TEST_F (Render, WritesEachOutputFormat)
{
    const auto in = input (bursts (1, 0.3, rate));
    const struct
    {
        const char* out;
        const char* format;
        int expected;
    } cases[] = {
        { "a.wav", "wav24", SF_FORMAT_WAV | SF_FORMAT_PCM_24 },
        { "b.wav", "wav32f", SF_FORMAT_WAV | SF_FORMAT_FLOAT },
        { "c.flac", "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24 },
        { "d.flac", nullptr, SF_FORMAT_FLAC | SF_FORMAT_PCM_24 }, // named .flac, no --format
        { "e.out", nullptr, SF_FORMAT_WAV | SF_FORMAT_PCM_24 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.out);
        std::vector<std::string> args { "render", in, path (c.out) };

        if (c.format != nullptr)
            args.insert (args.end(), { "--format", c.format });

        ASSERT_EQ (runCommand (args).exitCode, 0);
        const auto out = readSound (file (c.out));
        EXPECT_EQ (out.format, c.expected);
        EXPECT_EQ (out.audio.getNumChannels(), 2); // mono in, stereo out
    }
}

TEST_F (Render, OutputIsTheSameForEveryBlockSize)
{
    // Everything that keeps state moving: wobble, ping-pong, Dry Drive, a
    // character cross-over in the saturators, a synced delay from the tempo.
    const auto in = input (bursts (2, 0.6, rate));
    const std::vector<std::string> settings { "--set", "wobble=1", "--set", "pingpong=on", "--set", "drive=0.6",
                                              "--set", "character=BBD", "--set", "sync=on", "--set", "division=1/16",
                                              "--bpm", "137", "--tail", "0.4" };

    auto withBlock = [&] (int block)
    {
        auto args = settings;
        args.insert (args.end(), { "--block", std::to_string (block) });
        return render (in, args, "blocks.wav");
    };

    const auto reference = withBlock (512);
    ASSERT_EQ (reference.getNumSamples(), juce::roundToInt (1.0 * rate));

    for (const auto block : { 1, 32, 4096, 333, 1000, 48000 })
    {
        SCOPED_TRACE (block);
        EXPECT_TRUE (sameSamples (withBlock (block), reference));
    }
}

TEST_F (Render, AnImpulseComesOutAtTheSameIndexWithTheEchoMixedOut)
{
    // The processor delays everything by its latency; a host with delay
    // compensation, and so the render, takes that off again.
    for (const auto sampleRate : { 44100, 48000, 96000 })
        for (const auto channels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << sampleRate << " Hz, " << channels << " channels");
            const auto at = 1234;
            const auto in = input (impulse (channels, 4000, at), "impulse.wav", sampleRate);
            const auto out = render (in, { "--set", "mix=0", "--tail", "0" });

            ASSERT_EQ (out.getNumSamples(), 4000);

            for (int ch = 0; ch < 2; ++ch)
            {
                EXPECT_EQ (loudestIndex (out, ch), at);
                EXPECT_NEAR (out.getSample (ch, at), 0.5f, 0.01f);
            }
        }
}

TEST_F (Render, TheEchoComesTheSetTimeAfterTheDrySound)
{
    // Aligned output: the echo of an impulse at 0.1 s lies exactly the
    // delay time later, as a host with delay compensation plays it.
    const auto at = rate / 10;
    const auto in = input (impulse (1, rate, at));
    const auto out = render (in, { "--set", "feedback=0", "--set", "wobble=0", "--set", "warmth=0", "--set", "time=250", "--tail", "0" });

    EXPECT_NEAR (loudestIndex (out, 0, at + 100), at + rate / 4, 2);
}

TEST_F (Render, TheHostsTempoReachesSyncedDelays)
{
    const auto at = rate / 10;
    const auto in = input (impulse (1, 2 * rate, at));
    const std::vector<std::string> synced { "--set", "sync=on", "--set", "division=1/4", "--set", "feedback=0",
                                            "--set", "wobble=0", "--set", "warmth=0", "--tail", "0" };

    auto echoAt = [&] (std::vector<std::string> extra)
    {
        auto args = synced;
        args.insert (args.end(), extra.begin(), extra.end());
        return loudestIndex (render (in, args), 0, at + 100) - at;
    };

    EXPECT_NEAR (echoAt ({ "--bpm", "100" }), juce::roundToInt (0.6 * rate), 2);
    EXPECT_NEAR (echoAt ({}), rate / 2, 2); // no tempo from the host: 120 BPM
}

TEST_F (Render, AutomaticTailEndsWhenTheEchoesHaveDiedAway)
{
    // A short burst, then silence: the single echo at 600 ms comes long after
    // the input has ended, and after more than 100 ms of quiet, yet it is kept.
    const auto dry = bursts (1, 0.03, rate);
    const auto in = input (dry);
    const auto out = render (in, { "--set", "feedback=0", "--set", "time=600" });

    const auto delay = juce::roundToInt (0.6 * rate);
    EXPECT_GT (out.getMagnitude (0, delay, rate / 50), 0.01f);

    // It ends once the output has stayed below -90 dBFS for 100 ms longer than
    // the delay time (and the wobble's few milliseconds).
    const auto quiet = juce::roundToInt ((OfflineRenderer::quietSeconds + OfflineRenderer::wobbleSeconds + 0.6) * rate);
    EXPECT_EQ (out.getNumSamples() - 1 - lastAudible (out), quiet);
}

TEST_F (Render, AutomaticTailEndsAtTheProcessorsTailWhenTheEchoesNeverDie)
{
    const auto dry = bursts (2, 0.2, rate);
    const auto out = render (input (dry), { "--set", "feedback=110%", "--set", "time=100" });

    EXPECT_EQ (out.getNumSamples(), dry.getNumSamples() + 8 * rate);
    EXPECT_GT (out.getMagnitude (0, out.getNumSamples() - rate / 10, rate / 10), 0.01f);
}

TEST_F (Render, AutomaticTailAddsNothingWhenTheInputEndsInSilence)
{
    // The echoes died away inside the input.
    auto dry = bursts (1, 2.0, rate);
    dry.clear (0, rate / 4, dry.getNumSamples() - rate / 4);
    const auto out = render (input (dry), { "--set", "feedback=0" });

    EXPECT_EQ (out.getNumSamples(), dry.getNumSamples());
}

TEST_F (Render, FixedTailAddsExactlyThatLong)
{
    const auto dry = bursts (2, 0.3, rate);
    const auto in = input (dry);

    for (const auto& [tail, extra] : { std::pair<const char*, int> { "0", 0 }, { "1.5", 3 * rate / 2 }, { "0.00001", 0 } })
    {
        SCOPED_TRACE (tail);
        EXPECT_EQ (render (in, { "--tail", tail }).getNumSamples(), dry.getNumSamples() + extra);
    }
}

TEST_F (Render, SavedStateRoundTrips)
{
    const auto in = input (bursts (2, 0.4, rate));
    const auto shaped = render (in, { "--set", "time=180", "--set", "character=Iron", "--set", "feedback=75%", "--set", "tone=3k", "--set", "pingpong=on", "--save-state", path ("shaped.state"), "--tail", "1" },
                                "shaped.wav");

    // The file holds the processor's own saved-state block.
    juce::MemoryBlock state;
    ASSERT_TRUE (file ("shaped.state").loadFileAsData (state));
    KasmoEchoProcessor check;
    juce::MemoryBlock fresh;
    check.getStateInformation (fresh);
    ASSERT_GE (state.getSize(), 9u);
    EXPECT_EQ (std::memcmp (state.getData(), fresh.getData(), 4), 0);

    const auto reloaded = render (in, { "--state", path ("shaped.state"), "--tail", "1" }, "reloaded.wav");
    const auto plain = render (in, { "--tail", "1" }, "plain.wav");

    EXPECT_TRUE (sameSamples (reloaded, shaped));
    EXPECT_FALSE (sameSamples (plain, shaped));

    // --set applies after --state.
    render (in, { "--state", path ("shaped.state"), "--set", "time=900", "--save-state", path ("changed.state"), "--tail", "0" });
    juce::MemoryBlock changed;
    ASSERT_TRUE (file ("changed.state").loadFileAsData (changed));
    check.setStateInformation (changed.getData(), static_cast<int> (changed.getSize()));
    EXPECT_NEAR (check.apvts.getRawParameterValue ("time")->load(), 900.0f, 0.01f);
    EXPECT_EQ (check.apvts.getRawParameterValue ("character")->load(), 2.0f);
}

TEST_F (Render, ClampedValuesAreSaidOnStandardErrorAndTheRenderGoesOn)
{
    const auto in = input (bursts (1, 0.2, rate));
    const auto run = runCommand ({ "render", in, path ("out.wav"), "--set", "time=5000", "--set", "output=-40",
                                   "--save-state", path ("s.state"), "--tail", "0" });

    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_NE (run.err.find ("time=5000 lies outside 10 to 2000 ms; clamped to 2.00 s"), std::string::npos) << run.err;
    EXPECT_NE (run.err.find ("output=-40 lies outside -24 to 12 dB; clamped to -24.0 dB"), std::string::npos) << run.err;
    EXPECT_TRUE (file ("out.wav").existsAsFile());
}

TEST_F (Render, RefusesWhatItCannotDoWithOneLineAndNoOutput)
{
    const auto in = input (bursts (2, 0.2, rate));
    const auto inBefore = file ("in.wav").loadFileAsString();

    writeSound (file ("surround.wav"), bursts (3, 0.1, rate), rate);
    writeSound (file ("empty.wav"), juce::AudioBuffer<float> (2, 0), rate);
    file ("notes.txt").replaceWithText ("not a sound file");
    file ("garbage.state").replaceWithText ("not a state");
    ASSERT_EQ (::symlink (in.c_str(), path ("link.wav").c_str()), 0);
    ASSERT_EQ (::link (in.c_str(), path ("hard.wav").c_str()), 0);

    const auto out = path ("out.wav");
    const auto usage = 2, failure = 1;

    const struct
    {
        std::vector<std::string> args;
        int exitCode;
        const char* says;
    } cases[] = {
        { { "render", path ("missing.wav"), out }, failure, "does not exist" },
        { { "render", folder.getFullPathName().toStdString(), out }, failure, "is a folder" },
        { { "render", path ("notes.txt"), out }, failure, "cannot be read as audio" },
        { { "render", path ("surround.wav"), out }, failure, "has 3 channels; the echo takes mono or stereo" },
        { { "render", path ("empty.wav"), out }, failure, "holds no audio" },
        { { "render", in, out, "--set", "colour=red" }, usage, "no parameter \"colour\"" },
        { { "render", in, out, "--set", "feedback=lots" }, usage, "cannot read \"lots\"" },
        { { "render", in, out, "--set", "character=Steel" }, usage, "one of Tube, Tape, Iron, BBD" },
        { { "render", in, out, "--set", "time" }, usage, "write ID=VALUE" },
        { { "render", in, out, "--block", "0" }, usage, "--block" },
        { { "render", in, out, "--block", "100000" }, usage, "--block" },
        { { "render", in, out, "--block", "big" }, usage, "--block" },
        { { "render", in, out, "--tail", "-1" }, usage, "--tail takes auto or a number" },
        { { "render", in, out, "--tail", "forever" }, usage, "--tail takes auto or a number" },
        { { "render", in, out, "--bpm", "0" }, usage, "--bpm" },
        { { "render", in, out, "--format", "mp3" }, usage, "--format" },
        { { "render", in }, usage, "OUT is required" },
        { { "render", in, out, "--state", path ("garbage.state") }, failure, "not a Kasmo Echo state" },
        { { "render", in, out, "--state", path ("missing.state") }, failure, "does not exist" },
        { { "render", in, in }, failure, "is the input file itself" },
        { { "render", in, path ("link.wav") }, failure, "is the input file itself" },
        { { "render", in, path ("hard.wav") }, failure, "is the input file itself" },
        { { "render", in, out, "--save-state", in }, failure, "is the input file itself" },
        { { "render", in, path ("no/such/folder/out.wav") }, failure, "folder does not exist" },
        { { "render", in, folder.getFullPathName().toStdString() }, failure, "is a folder" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.says);
        const auto run = runCommand (c.args);

        EXPECT_EQ (run.exitCode, c.exitCode);
        EXPECT_NE (run.err.find (c.says), std::string::npos) << run.err;
        EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ (run.err.rfind ("kasmo-echo render: ", 0), 0u) << run.err;
        EXPECT_FALSE (file ("out.wav").exists());
    }

    EXPECT_EQ (file ("in.wav").loadFileAsString(), inBefore);
    EXPECT_EQ (names(), (std::vector<std::string> { "empty.wav", "garbage.state", "hard.wav", "in.wav", "link.wav", "notes.txt", "surround.wav" }));
}

TEST_F (Render, AFailedRenderLeavesNoOutputAndNoTemporaryFile)
{
    // FLAC cannot hold this rate: the output fails after its temporary file
    // was made. A file already at OUT stays as it was.
    writeSound (file ("in.wav"), bursts (1, 0.05, 700000), 700000);
    file ("out.flac").replaceWithText ("the previous take");

    const auto run = runCommand ({ "render", path ("in.wav"), path ("out.flac"), "--tail", "0" });

    EXPECT_EQ (run.exitCode, 1);
    EXPECT_NE (run.err.find ("cannot be written"), std::string::npos) << run.err;
    EXPECT_EQ (file ("out.flac").loadFileAsString(), "the previous take");
    EXPECT_EQ (names(), (std::vector<std::string> { "in.wav", "out.flac" }));
}

TEST_F (Render, ReplacesAnExistingOutputWhole)
{
    const auto in = input (bursts (2, 0.2, rate));
    file ("out.wav").replaceWithText ("the previous take");

    const auto out = render (in, { "--tail", "0" });

    EXPECT_EQ (out.getNumSamples(), juce::roundToInt (0.2 * rate));
    EXPECT_EQ (names(), (std::vector<std::string> { "in.wav", "out.wav" }));
}
