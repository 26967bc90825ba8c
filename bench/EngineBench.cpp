// Cost of the echo engine per block, as times real time, next to the cost of
// the framework's two bare oversampler round trips (the floor that running at
// twice the host rate imposed before the engine had its own 2x stages), and
// the engine's stages against the framework's. The engine is timed alone
// (kasmo::EchoEngine) and as the whole plug-in (processBlock, with the
// processor's parameter reads and the bypass fader).

#include "EchoEngine.h"
#include "HalfBandFir.h"
#include "HalfBandIir.h"
#include "KasmoEchoProcessor.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <memory>

namespace
{
struct Setup
{
    double rate;
    int channels;
    int block;
    bool heavy;
    bool wholePlugin;
};

Setup setupFrom (const benchmark::State& state)
{
    return { (double) state.range (0), (int) state.range (1), (int) state.range (2), state.range (3) != 0,
             state.range (4) != 0 };
}

/** The heavy case: Tube at full warmth, Dry Drive 1, ping-pong, wobble 1. */
kasmo::EchoSettings settingsFor (const Setup& s)
{
    kasmo::EchoSettings settings;

    if (s.heavy)
    {
        settings.warmth = 1.0f;
        settings.character = 0;
        settings.drive = 1.0f;
        settings.pingPong = true;
        settings.wobble = 1.0f;
    }

    return settings;
}

void setParam (KasmoEchoProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

std::unique_ptr<KasmoEchoProcessor> makePlugin (const Setup& s)
{
    auto p = std::make_unique<KasmoEchoProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (s.channels));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (s.channels));
    p->setBusesLayout (layout);

    if (s.heavy)
    {
        setParam (*p, "warmth", 1.0f);
        setParam (*p, "character", 0.0f);
        setParam (*p, "drive", 1.0f);
        setParam (*p, "pingpong", 1.0f);
        setParam (*p, "wobble", 1.0f);
    }

    p->setRateAndBufferSizeDetails (s.rate, s.block);
    p->prepareToPlay (s.rate, s.block);
    return p;
}

/** The engine alone, or the whole plug-in, one block at a time; the heavy
    case changes character on every block: a running cross-fade. */
class Engine
{
public:
    explicit Engine (const Setup& s)
        : setup (s), settings (settingsFor (s))
    {
        if (s.wholePlugin)
        {
            plugin = makePlugin (s);
            character = plugin->apvts.getRawParameterValue ("character");
        }
        else
        {
            engine.prepare (s.rate, s.block, s.channels);
            engine.reset (settings);
        }
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        if (setup.heavy)
            settings.character ^= 2;

        if (plugin != nullptr)
        {
            character->store ((float) settings.character);
            plugin->processBlock (buffer, midi);
        }
        else
        {
            engine.process (buffer, settings);
        }
    }

private:
    const Setup setup;
    kasmo::EchoSettings settings;
    kasmo::EchoEngine engine;
    std::unique_ptr<KasmoEchoProcessor> plugin;
    std::atomic<float>* character = nullptr;
    juce::MidiBuffer midi;
};

juce::AudioBuffer<float> signal (const Setup& s)
{
    juce::Random random (5);
    juce::AudioBuffer<float> b (s.channels, s.block);
    for (int ch = 0; ch < s.channels; ++ch)
        for (int i = 0; i < s.block; ++i)
            b.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));
    return b;
}

/** Both oversamplers of the engine, up and down, with nothing in between. */
struct OversamplerFloor
{
    explicit OversamplerFloor (const Setup& s)
        : wet ((size_t) s.channels, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false),
          dry ((size_t) s.channels, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true),
          dryCopy (s.channels, s.block)
    {
        wet.initProcessing ((size_t) s.block);
        dry.initProcessing ((size_t) s.block);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            dryCopy.copyFrom (ch, 0, buffer, ch, 0, buffer.getNumSamples());

        juce::dsp::AudioBlock<float> dryBlock (dryCopy);
        dry.processSamplesUp (dryBlock);
        dry.processSamplesDown (dryBlock);

        juce::dsp::AudioBlock<float> wetBlock (buffer);
        wet.processSamplesUp (wetBlock);
        wet.processSamplesDown (wetBlock);
    }

    juce::dsp::Oversampling<float> wet, dry;
    juce::AudioBuffer<float> dryCopy;
};

void reportRealTime (benchmark::State& state, const Setup& s)
{
    state.counters["xRealTime"] = benchmark::Counter ((double) s.block / s.rate, benchmark::Counter::kIsIterationInvariantRate);
}

void engineBlock (benchmark::State& state)
{
    const auto s = setupFrom (state);
    Engine engine (s);
    const auto input = signal (s);
    juce::AudioBuffer<float> buffer (s.channels, s.block);

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        engine.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRealTime (state, s);
}

void oversamplerFloor (benchmark::State& state)
{
    const auto s = setupFrom (state);
    OversamplerFloor floor (s);
    const auto input = signal (s);
    juce::AudioBuffer<float> buffer (s.channels, s.block);

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        floor.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRealTime (state, s);
}

/** CPU time of this thread: other processes on the machine do not count. */
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** Times the engine and the oversampler floor block by block in the same
    run, in thread CPU time, and reports their ratio. */
void engineOverOversamplers (benchmark::State& state)
{
    const auto s = setupFrom (state);
    Engine engine (s);
    OversamplerFloor floor (s);
    const auto input = signal (s);
    juce::AudioBuffer<float> buffer (s.channels, s.block);
    double engineSeconds = 0.0, floorSeconds = 0.0;

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        const auto t0 = threadSeconds();
        engine.process (buffer);
        const auto t1 = threadSeconds();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));

        buffer.makeCopyOf (input, true);
        const auto t2 = threadSeconds();
        floor.process (buffer);
        const auto t3 = threadSeconds();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));

        engineSeconds += t1 - t0;
        floorSeconds += t3 - t2;
        state.SetIterationTime (t1 - t0);
    }

    const auto audioSeconds = (double) state.iterations() * s.block / s.rate;
    state.counters["engineXRealTime"] = audioSeconds / engineSeconds;
    state.counters["oversamplersXRealTime"] = audioSeconds / floorSeconds;
    state.counters["engine/oversamplers"] = engineSeconds / floorSeconds;
}

/** The engine's own 2x stages against the framework's objects of the
    same designs, each up and down with nothing in between, timed block by
    block in the same run: the speed-up of each stage and of both. */
void stagesOverFramework (benchmark::State& state)
{
    const auto s = setupFrom (state);
    using Oversampling = juce::dsp::Oversampling<float>;
    Oversampling frameworkIir ((size_t) s.channels, 1, Oversampling::filterHalfBandPolyphaseIIR, true, false);
    Oversampling frameworkFir ((size_t) s.channels, 1, Oversampling::filterHalfBandFIREquiripple, true, true);
    frameworkIir.initProcessing ((size_t) s.block);
    frameworkFir.initProcessing ((size_t) s.block);
    kasmo::HalfBandIir iir;
    kasmo::HalfBandFir fir;
    iir.prepare (s.channels, s.block);
    fir.prepare (s.channels, s.block);

    const auto input = signal (s);
    juce::AudioBuffer<float> buffer (s.channels, s.block);
    double seconds[4] {}; // framework IIR, ours, framework FIR, ours

    const auto roundTrip = [&] (auto& stage, double& total) {
        buffer.makeCopyOf (input, true);
        juce::dsp::AudioBlock<float> block (buffer);
        const auto t0 = threadSeconds();
        stage.processSamplesUp (block);
        stage.processSamplesDown (block);
        total += threadSeconds() - t0;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    };

    for (auto _ : state)
    {
        const auto before = seconds[1] + seconds[3];
        roundTrip (frameworkIir, seconds[0]);
        roundTrip (iir, seconds[1]);
        roundTrip (frameworkFir, seconds[2]);
        roundTrip (fir, seconds[3]);
        state.SetIterationTime (seconds[1] + seconds[3] - before);
    }

    state.counters["iirSpeedUp"] = seconds[0] / seconds[1];
    state.counters["firSpeedUp"] = seconds[2] / seconds[3];
    state.counters["bothSpeedUp"] = (seconds[0] + seconds[2]) / (seconds[1] + seconds[3]);
}

void allCases (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "rate", "channels", "block", "heavy", "plugin" });
    for (auto rate : { 44100, 48000, 96000 })
        for (auto channels : { 1, 2 })
            for (auto block : { 64, 512, 2048 })
                for (auto heavy : { 0, 1 })
                    b->Args ({ rate, channels, block, heavy, 0 });

    // The whole plug-in: the processor's parameter reads and the bypass fader on top.
    for (auto heavy : { 0, 1 })
        b->Args ({ 48000, 2, 512, heavy, 1 });

    // Small host blocks, where what the engine does once per chunk (the
    // controls' set-up, the parameters' reads) weighs against the samples:
    // the engine and the whole plug-in, at 1, 16 and 64 samples (the
    // engine's 64 are among the cases above).
    for (auto block : { 1, 16, 64 })
        for (auto heavy : { 0, 1 })
            for (auto plugin : { 0, 1 })
                if (block != 64 || plugin == 1)
                    b->Args ({ 48000, 2, block, heavy, plugin });
}

void floorCases (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "rate", "channels", "block", "heavy", "plugin" });
    for (auto rate : { 44100, 48000, 96000 })
        for (auto channels : { 1, 2 })
            for (auto block : { 64, 512, 2048 })
                b->Args ({ rate, channels, block, 0, 0 });
}
} // namespace

BENCHMARK (engineOverOversamplers)
    ->ArgNames ({ "rate", "channels", "block", "heavy", "plugin" })
    ->Args ({ 48000, 2, 512, 0, 0 })
    ->Args ({ 48000, 2, 512, 1, 0 })
    ->Args ({ 48000, 1, 512, 0, 0 })
    ->Args ({ 44100, 2, 512, 0, 0 })
    ->Args ({ 96000, 2, 512, 0, 0 })
    ->Args ({ 48000, 2, 512, 0, 1 })
    ->Args ({ 48000, 2, 512, 1, 1 })
    ->Args ({ 48000, 1, 512, 0, 1 })
    ->Args ({ 96000, 2, 512, 0, 1 })
    ->UseManualTime();
BENCHMARK (stagesOverFramework)
    ->ArgNames ({ "rate", "channels", "block", "heavy", "plugin" })
    ->Args ({ 48000, 2, 512, 0, 0 })
    ->Args ({ 48000, 1, 512, 0, 0 })
    ->Args ({ 48000, 2, 64, 0, 0 })
    ->UseManualTime();
BENCHMARK (engineBlock)->Apply (allCases);
BENCHMARK (oversamplerFloor)->Apply (floorCases);
