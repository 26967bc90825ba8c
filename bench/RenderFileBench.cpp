// A whole file through `kasmo-echo render`, end to end: parsing, reading the
// input, the engine, writing the 24-bit output and renaming it into place,
// in times real time; next to the engine alone over the same signal in
// memory, in the same run.

#include "CommandLine.h"
#include "KasmoEchoProcessor.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <chrono>
#include <ctime>
#include <sstream>
#include <vector>

namespace
{
constexpr int rate = 48000;
constexpr int channels = 2;
constexpr int seconds = 60;
constexpr int block = 512;

/** The engine benchmark's signal: quiet white noise in both channels. */
juce::AudioBuffer<float> noise()
{
    juce::Random random (5);
    juce::AudioBuffer<float> b (channels, rate * seconds);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));

    return b;
}

/** A folder holding the input as a 24-bit WAV, removed at the end. */
struct Files
{
    Files()
    {
        folder.createDirectory();
        const auto signal = noise();
        std::vector<float> interleaved (static_cast<size_t> (signal.getNumSamples() * channels));

        for (int i = 0; i < signal.getNumSamples(); ++i)
            for (int ch = 0; ch < channels; ++ch)
                interleaved[static_cast<size_t> (i * channels + ch)] = signal.getSample (ch, i);

        SF_INFO info {};
        info.samplerate = rate;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
        auto* handle = sf_open (input.toRawUTF8(), SFM_WRITE, &info);
        sf_writef_float (handle, interleaved.data(), signal.getNumSamples());
        sf_close (handle);
    }

    ~Files() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kasmo-bench-" + juce::Uuid().toString());
    juce::String input = folder.getChildFile ("in.wav").getFullPathName();
    juce::String output = folder.getChildFile ("out.wav").getFullPathName();
};

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
}

double wallSeconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

/** The engine alone over the whole signal, as the engine benchmark drives it. */
void engineOver (const juce::AudioBuffer<float>& signal)
{
    KasmoEchoProcessor p;
    p.setRateAndBufferSizeDetails (rate, block);
    p.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;

    for (int start = 0; start + block <= signal.getNumSamples(); start += block)
    {
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, signal, ch, start, block);

        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}

/** Alternates a file render and the engine over the same signal; the
    iteration time is the file render's wall time. */
void renderFileOverEngine (benchmark::State& state)
{
    const Files files;
    const auto signal = noise();
    const auto in = files.input.toStdString(), out = files.output.toStdString();
    const char* const argv[] = { "kasmo-echo", "render", in.c_str(), out.c_str(), "--tail", "0" };
    double fileWall = 0.0, fileCpu = 0.0, engineCpu = 0.0;

    for (auto _ : state)
    {
        std::ostringstream said;
        const auto w0 = wallSeconds();
        const auto t0 = threadSeconds();
        const auto exitCode = kasmo::cli::CommandLine::run (6, argv, said, said);
        const auto t1 = threadSeconds();
        const auto w1 = wallSeconds();

        if (exitCode != 0)
        {
            state.SkipWithError (said.str().c_str());
            break;
        }

        const auto t2 = threadSeconds();
        engineOver (signal);
        const auto t3 = threadSeconds();

        fileWall += w1 - w0;
        fileCpu += t1 - t0;
        engineCpu += t3 - t2;
        state.SetIterationTime (w1 - w0);
    }

    const auto audioSeconds = static_cast<double> (state.iterations() * seconds);
    state.counters["fileXRealTime"] = audioSeconds / fileWall;
    state.counters["fileCpuXRealTime"] = audioSeconds / fileCpu;
    state.counters["engineXRealTime"] = audioSeconds / engineCpu;
    state.counters["file/engine"] = engineCpu / fileWall;
}
} // namespace

BENCHMARK (renderFileOverEngine)->Unit (benchmark::kMillisecond)->Iterations (5)->UseManualTime();
