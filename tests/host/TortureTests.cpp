// The built plug-ins driven the way a careless host and a restless user would:
// every rate and block size, signals no instrument makes, automation of every
// parameter with values no knob can reach, from the audio thread and from a
// second thread, bypass switching, saving and restoring, preparing again while
// the stream runs. The sound must stay finite and bounded, and the audio thread
// must never allocate.

#include "HostSupport.h"
#include "support/AllocationCounter.h"
#include "support/AvxState.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <link.h>

#include <cstring>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using namespace hosttest;

namespace
{
const double rates[] = { 8000.0, 11025.0, 16000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
const int blockSizes[] = { 1, 17, 64, 512, 4096 };

/** The input changes its kind every segment. */
enum class Input
{
    loudNoise,
    silence,
    dc,
    fullScaleSquare,
    denormals,
    noiseWithNonFinite,
    count
};

constexpr float loudNoisePeak = 2.0f;

/** A value a host might hand a parameter, in its normalised form: mostly
    within 0 to 1, sometimes outside, sometimes not a number at all. */
float wildValue (juce::Random& random)
{
    switch (random.nextInt (10))
    {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return std::numeric_limits<float>::infinity();
        case 2: return -std::numeric_limits<float>::infinity();
        case 3: return random.nextFloat() * 8.0f - 4.0f;
        default: return random.nextFloat();
    }
}

/** The output gain never goes above 0 dB here (its normalised 2/3), so that
    the bound on the output holds; NaN (the default, 0 dB) and the bottom end
    still come. */
float wildOutputGain (juce::Random& random)
{
    switch (random.nextInt (8))
    {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return -std::numeric_limits<float>::infinity();
        case 2: return -1.0f;
        default: return random.nextFloat() * 2.0f / 3.0f;
    }
}

/** Automates the plug-in's parameters; the host's own bypass switch is left
    to the block calls. */
struct Automation
{
    explicit Automation (juce::AudioPluginInstance& p) : plugin (p)
    {
        for (auto* param : plugin.getParameters())
            if (param != plugin.getBypassParameter())
                parameters.add (param);
        output = parameterNamed (plugin, "Output");
    }

    void setOne (juce::Random& random) const
    {
        auto* param = parameters[random.nextInt (parameters.size())];
        param->setValue (param == output ? wildOutputGain (random) : wildValue (random));
    }

    void setAll (juce::Random& random) const
    {
        for (auto* param : parameters)
            param->setValue (param == output ? wildOutputGain (random) : wildValue (random));
    }

    juce::AudioPluginInstance& plugin;
    juce::Array<juce::AudioProcessorParameter*> parameters;
    juce::AudioProcessorParameter* output = nullptr;
};

/** Fills the buffer with the next samples of the given kind of input; returns
    true when a sample that is not finite went in. */
bool fill (juce::AudioBuffer<float>& buffer, Input kind, juce::int64 start, double rate, juce::Random& random)
{
    auto nonFinite = false;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto position = start + i;
            auto x = 0.0f;

            switch (kind)
            {
                case Input::loudNoise: x = loudNoisePeak * (2.0f * random.nextFloat() - 1.0f); break;
                case Input::silence: x = 0.0f; break;
                case Input::dc: x = ch == 0 ? 0.9f : -0.9f; break;
                case Input::fullScaleSquare: x = std::fmod ((double) position * 110.0 / rate, 1.0) < 0.5 ? 1.0f : -1.0f; break;
                case Input::denormals: x = (random.nextBool() ? 1.0f : -1.0f) * std::numeric_limits<float>::denorm_min() * (float) (1 + random.nextInt (1000)); break;
                case Input::noiseWithNonFinite:
                    x = 0.5f * (2.0f * random.nextFloat() - 1.0f);
                    if (random.nextInt (2000) == 0)
                    {
                        const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                              -std::numeric_limits<float>::infinity() };
                        x = bad[random.nextInt (3)];
                        nonFinite = true;
                    }
                    break;
                case Input::count: break;
            }

            buffer.setSample (ch, i, x);
        }

    return nonFinite;
}

/** Where the loaded plug-in's code lies in memory: its whole shared object
    (each format's has its own file name), and the processor's two block
    calls, found by name in the object's symbol table. */
struct PluginCode
{
    AllocationCounter::CodeRange wholeObject;
    AllocationCounter::CodeRange blockCalls[2];
};

PluginCode findPluginCode (Format format)
{
    struct Loaded
    {
        juce::String fileName;
        juce::String path;
        juce::uint64 bias = 0;
        const char* start = nullptr;
        const char* end = nullptr;
    } loaded;
    loaded.fileName = format == Format::vst3 ? "/Kasmo Echo.so" : "/libKasmo Echo.so";

    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* data) {
        auto& found = *static_cast<Loaded*> (data);
        if (! juce::String (info->dlpi_name).endsWith (found.fileName))
            return 0;

        found.path = info->dlpi_name;
        found.bias = info->dlpi_addr;
        for (int i = 0; i < info->dlpi_phnum; ++i)
        {
            const auto& segment = info->dlpi_phdr[i];
            if (segment.p_type != PT_LOAD)
                continue;

            const auto* start = reinterpret_cast<const char*> (info->dlpi_addr + segment.p_vaddr);
            const auto* end = start + segment.p_memsz;
            found.start = found.start == nullptr ? start : std::min (found.start, start);
            found.end = std::max (found.end, end);
        }
        return 1;
    },
                     &loaded);

    PluginCode code;
    code.wholeObject = { loaded.start, loaded.end };

    juce::MemoryBlock file;
    if (loaded.path.isEmpty() || ! juce::File (loaded.path).loadFileAsData (file) || file.getSize() < sizeof (Elf64_Ehdr))
        return code;

    const auto* bytes = static_cast<const char*> (file.getData());
    const auto& header = *reinterpret_cast<const Elf64_Ehdr*> (bytes);
    const auto* sections = reinterpret_cast<const Elf64_Shdr*> (bytes + header.e_shoff);
    const char* wanted[] = { "_ZN18KasmoEchoProcessor12processBlockERN4juce11AudioBufferIfEERNS0_10MidiBufferE",
                             "_ZN18KasmoEchoProcessor20processBlockBypassedERN4juce11AudioBufferIfEERNS0_10MidiBufferE" };

    for (int i = 0; i < header.e_shnum; ++i)
    {
        if (sections[i].sh_type != SHT_SYMTAB)
            continue;

        const auto* symbols = reinterpret_cast<const Elf64_Sym*> (bytes + sections[i].sh_offset);
        const auto* names = bytes + sections[sections[i].sh_link].sh_offset;
        const auto count = sections[i].sh_size / sizeof (Elf64_Sym);

        for (size_t s = 0; s < count; ++s)
            for (int w = 0; w < 2; ++w)
                if (std::strcmp (names + symbols[s].st_name, wanted[w]) == 0)
                {
                    const auto* start = reinterpret_cast<const char*> (loaded.bias + symbols[s].st_value);
                    code.blockCalls[w] = { start, start + symbols[s].st_size };
                }
    }

    return code;
}

struct Findings
{
    juce::int64 samples = 0, nonFiniteOutputs = 0, outOfBounds = 0;
    juce::int64 allocations = 0, frees = 0, dirtyAvxBlocks = 0;
    float worstExcess = 0.0f;
    juce::String firstProblem;

    void note (const juce::String& problem)
    {
        if (firstProblem.isEmpty())
            firstProblem = problem;
    }
};

/** One stretch of stream at a rate and block size, with everything going on. */
void torture (juce::AudioPluginInstance& plugin, Format format, double rate, int block, juce::Random& random, Findings& findings)
{
    plugin.setPlayConfigDetails (2, 2, rate, block);
    plugin.prepareToPlay (rate, block);
    const auto latency = juce::jmax (0, plugin.getLatencySamples());
    const auto code = findPluginCode (format);
    ASSERT_NE (code.wholeObject.start, nullptr) << "the plug-in's code was not found in memory";
    ASSERT_NE (code.blockCalls[0].start, nullptr) << "the processor's block calls were not found in the plug-in's symbols";
    ASSERT_NE (code.blockCalls[1].start, nullptr) << "the processor's block calls were not found in the plug-in's symbols";

    // In LV2 nothing in the plug-in allocates. In VST3 the framework's wrapper
    // (JUCE 7.0.5's bus mapping) copies a channel map holding a vector on
    // every block, before it calls the processor: there the processor's own
    // block calls, and everything they call, are what must never allocate.
    const std::vector<AllocationCounter::CodeRange> countedCode =
        format == Format::lv2 ? std::vector<AllocationCounter::CodeRange> { code.wholeObject }
                              : std::vector<AllocationCounter::CodeRange> { code.blockCalls[0], code.blockCalls[1] };

    const Automation automation (plugin);
    std::atomic<bool> stop { false };
    std::thread secondThread ([&automation, &stop, seed = random.nextInt64()] {
        juce::Random own (seed);
        while (! stop)
        {
            automation.setOne (own);
            std::this_thread::sleep_for (std::chrono::microseconds (own.nextInt (300)));
        }
    });

    const auto blocks = juce::jlimit (120, 3000, (int) (0.25 * rate / block));
    const auto segmentBlocks = juce::jmax (1, blocks / 24);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    juce::int64 position = 0, lastNonFiniteInput = -1;
    auto segmentPeak = 0.0f, previousSegmentPeak = 0.0f;
    auto bypassed = false;

    for (int b = 0; b < blocks; ++b)
    {
        const auto segment = b / segmentBlocks;
        const auto kind = (Input) (segment % (int) Input::count);
        if (b % segmentBlocks == 0)
        {
            previousSegmentPeak = segmentPeak;
            segmentPeak = 0.0f;
            if (segment % 5 == 4)
                bypassed = ! bypassed;
        }

        if (b == blocks / 2)
        {
            juce::MemoryBlock state;
            plugin.getStateInformation (state);
            plugin.setStateInformation (state.getData(), (int) state.getSize());
        }

        if (b == blocks * 3 / 4)
            plugin.prepareToPlay (rate, block);

        automation.setAll (random);

        if (fill (buffer, kind, position, rate, random))
            lastNonFiniteInput = position + block - 1;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                if (std::isfinite (buffer.getSample (ch, i)))
                    segmentPeak = juce::jmax (segmentPeak, std::abs (buffer.getSample (ch, i)));

        {
            // Only what happens inside the plug-in counts: the host's side of
            // the hosting layer allocates on every block (JUCE's VST3 host
            // builds its channel list anew).
            const AllocationCounter counter (countedCode.data(), (int) countedCode.size());
            if (bypassed)
                plugin.processBlockBypassed (buffer, midi);
            else
                plugin.processBlock (buffer, midi);
            findings.allocations += counter.allocations();
            findings.frees += counter.frees();
        }

        if (testsupport::avxUpperHalvesInUse() == true)
            ++findings.dirtyAvxBlocks;

        // At 0 dB of output gain, the echoes stay below 1.5 and the dry
        // signal below the input's peak (or 1.5 when Dry Drive limits it).
        // Segments are longer than the latency, so the dry signal heard
        // comes from this segment or the one before.
        const auto bound = juce::jmax (segmentPeak, previousSegmentPeak, 1.5f) + 1.5f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
            {
                const auto y = buffer.getSample (ch, i);
                const auto at = position + i;

                if (! std::isfinite (y))
                {
                    // A bad input sample may come out once, latency-aligned,
                    // on the dry path; never later than that.
                    if (lastNonFiniteInput < 0 || at > lastNonFiniteInput + latency)
                    {
                        ++findings.nonFiniteOutputs;
                        findings.note (juce::String (rate) + " Hz, block " + juce::String (block) + ": non-finite output at " + juce::String (at));
                    }
                }
                else if (std::abs (y) > bound)
                {
                    ++findings.outOfBounds;
                    findings.worstExcess = juce::jmax (findings.worstExcess, std::abs (y) - bound);
                    findings.note (juce::String (rate) + " Hz, block " + juce::String (block) + ": " + juce::String (y) + " beyond " + juce::String (bound));
                }
            }

        position += block;
        findings.samples += block;
    }

    stop = true;
    secondThread.join();

    plugin.releaseResources();
}

class TortureRun : public testing::TestWithParam<Format>
{
};
} // namespace

TEST_P (TortureRun, EveryRateAndBlockSizeWithEverythingGoingOnAtOnce)
{
    auto plugin = instantiate (GetParam());
    ASSERT_NE (plugin, nullptr) << "the built " << nameOf (GetParam()) << " bundle did not load";

    juce::Random random (20261216);
    Findings findings;

    for (const auto rate : rates)
        for (const auto block : blockSizes)
            torture (*plugin, GetParam(), rate, block, random, findings);

    EXPECT_EQ (findings.nonFiniteOutputs, 0) << findings.firstProblem;
    EXPECT_EQ (findings.outOfBounds, 0) << "worst by " << findings.worstExcess << "; " << findings.firstProblem;
    EXPECT_EQ (findings.allocations, 0) << "over " << findings.samples << " samples";
    EXPECT_EQ (findings.frees, 0);
    EXPECT_EQ (findings.dirtyAvxBlocks, 0) << "blocks after which the AVX registers' upper halves were left in use";
}

INSTANTIATE_TEST_SUITE_P (Formats, TortureRun, testing::Values (Format::vst3, Format::lv2),
                          [] (const testing::TestParamInfo<Format>& param) { return nameOf (param.param).toStdString(); });
