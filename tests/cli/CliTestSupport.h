#pragma once

#include "CommandLine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

/** Helpers of the command line's tests: a scratch folder, small generated
    sound files, and runs of the command line in the test process or as the
    real program. */
namespace clitest
{

/** A fresh folder per test, removed afterwards. */
class ScratchFolder : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kasmo-cli-" + juce::Uuid().toString());
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    /** The names in the folder, hidden ones included, sorted. */
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;

        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            result.push_back (f.getFileName().toStdString());

        std::sort (result.begin(), result.end());
        return result;
    }

    juce::File folder;
};

/** Writes a buffer as a sound file of the given libsndfile format. */
inline void writeSound (const juce::File& file, const juce::AudioBuffer<float>& audio, int sampleRate,
                        int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT)
{
    SF_INFO info {};
    info.samplerate = sampleRate;
    info.channels = audio.getNumChannels();
    info.format = format;
    auto* handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    ASSERT_NE (handle, nullptr) << sf_strerror (nullptr);

    std::vector<float> interleaved (static_cast<size_t> (audio.getNumSamples() * audio.getNumChannels()));

    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            interleaved[static_cast<size_t> (i * audio.getNumChannels() + ch)] = audio.getSample (ch, i);

    sf_writef_float (handle, interleaved.data(), audio.getNumSamples());
    sf_close (handle);
}

/** A sound file read back; rate 0 when it cannot be read. */
struct Sound
{
    juce::AudioBuffer<float> audio;
    int sampleRate = 0;
    int format = 0;
};

inline Sound readSound (const juce::File& file)
{
    Sound sound;
    SF_INFO info {};
    auto* handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);

    if (handle == nullptr)
        return sound;

    std::vector<float> interleaved (static_cast<size_t> (info.frames * info.channels));
    sf_readf_float (handle, interleaved.data(), info.frames);
    sf_close (handle);

    sound.audio.setSize (info.channels, static_cast<int> (info.frames));

    for (int i = 0; i < static_cast<int> (info.frames); ++i)
        for (int ch = 0; ch < info.channels; ++ch)
            sound.audio.setSample (ch, i, interleaved[static_cast<size_t> (i * info.channels + ch)]);

    sound.sampleRate = info.samplerate;
    sound.format = info.format;
    return sound;
}

/** Some seconds of a test signal: plucky noise bursts every quarter second,
    different in each channel, so that echoes, panning and tails all show. */
inline juce::AudioBuffer<float> bursts (int channels, double seconds, int sampleRate, int seed = 3)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (channels, juce::roundToInt (seconds * sampleRate));
    b.clear();
    const auto spacing = sampleRate / 4;
    const auto length = sampleRate / 50;

    for (int start = 0; start + length <= b.getNumSamples(); start += spacing)
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                b.setSample (ch, start + i, 0.5f * (1.0f - static_cast<float> (i) / static_cast<float> (length)) * (2.0f * random.nextFloat() - 1.0f));

    return b;
}

/** What a run of the command line said and returned. */
struct Outcome
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

/** Runs the command line in this process, as `kasmo-echo args...`. */
inline Outcome runCommand (const std::vector<std::string>& args)
{
    std::vector<const char*> argv { "kasmo-echo" };

    for (const auto& a : args)
        argv.push_back (a.c_str());

    std::ostringstream out, err;
    Outcome run;
    run.exitCode = kasmo::cli::CommandLine::run (static_cast<int> (argv.size()), argv.data(), out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

/** True when two buffers hold exactly the same samples. */
inline bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * static_cast<size_t> (a.getNumSamples())) != 0)
            return false;

    return true;
}

} // namespace clitest
