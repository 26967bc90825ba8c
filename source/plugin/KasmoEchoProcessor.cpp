/*
 * Turns the parameters and the host's tempo into engine settings, runs the engine on the chunks
 * the bypass fader hands over, and publishes the results through atomics. Both block callbacks
 * enter through bypassFader, which is given process as its callback. The audio path, the reset in
 * prepareToPlay and the idle read-out share settingsAt, so a synced delay obeys the same limits in
 * each. The host calls prepareToPlay before the first block, which readies the engine and the
 * fader.
 */
#include "KasmoEchoProcessor.h"

#include "KasmoEchoEditor.h"

#include <cmath>

// The audio thread publishes the tempo without a lock.
static_assert (std::atomic<double>::is_always_lock_free);

KasmoEchoProcessor::KasmoEchoProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "KasmoEcho", createLayout())
{
    // The IDs must match those in createLayout: an unknown one gives a null pointer, and
    // settingsAt loads through these without checking. The pointers stay valid as long as apvts
    // lives.
    timeParam = apvts.getRawParameterValue ("time");
    syncParam = apvts.getRawParameterValue ("sync");
    divisionParam = apvts.getRawParameterValue ("division");
    feedbackParam = apvts.getRawParameterValue ("feedback");
    mixParam = apvts.getRawParameterValue ("mix");
    warmthParam = apvts.getRawParameterValue ("warmth");
    characterParam = apvts.getRawParameterValue ("character");
    toneParam = apvts.getRawParameterValue ("tone");
    lowCutParam = apvts.getRawParameterValue ("lowcut");
    wobbleParam = apvts.getRawParameterValue ("wobble");
    pingPongParam = apvts.getRawParameterValue ("pingpong");
    outputParam = apvts.getRawParameterValue ("output");
    driveParam = apvts.getRawParameterValue ("drive");
    warmDryParam = apvts.getRawParameterValue ("warmdry");
}

KasmoEchoProcessor::~KasmoEchoProcessor() = default;

const juce::String KasmoEchoProcessor::getName() const { return "Kasmo Echo"; }

void KasmoEchoProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // The engine comes first, because the latency told to the host and the fader's rate, block
    // size and latency are all read back from it.
    engine.prepare (sampleRate, samplesPerBlock, getTotalNumOutputChannels());
    engine.reset (currentSettings());
    setLatencySamples (engine.latencySamples());
    bypassFader.prepare (engine.getSampleRate(), engine.getMaxBlock(), engine.latencySamples());
}

void KasmoEchoProcessor::releaseResources() {}

void KasmoEchoProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // fadeHost is asked anew for every block, so the fader works with the current latency and
    // channel counts.
    bypassFader.processBlock (buffer, fadeHost(), [this] (juce::AudioBuffer<float>& chunk) { process (chunk); });
}

void KasmoEchoProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    bypassFader.processBlockBypassed (buffer, fadeHost(), [this] (juce::AudioBuffer<float>& chunk) { process (chunk); });
}

void KasmoEchoProcessor::process (juce::AudioBuffer<float>& chunk) noexcept
{
    // An empty chunk changes nothing, not even what the window is told.
    if (chunk.getNumSamples() == 0)
        return;

    // A mono input on a stereo output becomes dual mono.
    if (getTotalNumInputChannels() == 1 && getTotalNumOutputChannels() == 2)
        chunk.copyFrom (1, 0, chunk, 0, 0, chunk.getNumSamples());

    // The tempo is read whether the delay is synced or not, so that the
    // window knows it when Sync is switched on while the host is stopped.
    const auto bpm = hostBpm();
    const auto published = engine.process (chunk, settingsAt (bpm));
    lastBpm.store (bpm);
    currentDelayMs.store (published.delayMs);
    echoLevel.store (published.echoLevel);
    // The release order makes the three stores above visible to a reader that loads the new count
    // with acquire, so this stays last.
    chunkCount.fetch_add (1, std::memory_order_release);
}

double KasmoEchoProcessor::hostBpm() const noexcept
{
    // The play head, its position and the tempo in that position can each be absent; all these
    // cases, and a zero, negative or non-finite tempo, fall through to the default.
    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
            if (const auto bpm = position->getBpm())
                if (std::isfinite (*bpm) && *bpm > 0.0)
                    return *bpm;

    return defaultBpm;
}

kasmo::EchoSettings KasmoEchoProcessor::currentSettings() const noexcept
{
    // With sync off the tempo affects no setting, so the play head is not asked.
    return settingsAt (syncParam->load() > 0.5f ? hostBpm() : defaultBpm);
}

float KasmoEchoProcessor::delayMsAtLastTempo() const noexcept
{
    return settingsAt (lastBpm.load()).delayMs;
}

// The stored tempo lasts until the next non-empty chunk overwrites it with the play head's or the
// default.
void KasmoEchoProcessor::hostTempoChanged (double bpm) noexcept
{
    if (std::isfinite (bpm) && bpm > 0.0)
        lastBpm.store (bpm);
}

kasmo::EchoSettings KasmoEchoProcessor::settingsAt (double bpm) const noexcept
{
    kasmo::EchoSettings s;
    s.delayMs = timeParam->load();

    // A synced delay takes its length from the tempo: the host's, or 120 BPM
    // when the host gives none.
    if (syncParam->load() > 0.5f)
    {
        // Callers may pass any tempo, and syncedLengthMs divides by it, so the check is made here
        // too.
        if (! (std::isfinite (bpm) && bpm > 0.0))
            bpm = defaultBpm;

        // A whole note at 60 BPM would be 4000 ms and is held at 2000 ms.
        s.delayMs = juce::jlimit (minSyncedMs, maxSyncedMs, syncedLengthMs (bpm, (int) divisionParam->load()));
    }

    s.feedback = feedbackParam->load();
    s.mix = mixParam->load();
    s.warmth = warmthParam->load();
    // A choice parameter's raw value is its index held as a float.
    s.character = (int) characterParam->load();
    s.toneHz = toneParam->load();
    s.lowCutHz = lowCutParam->load();
    s.wobble = wobbleParam->load();
    s.pingPong = pingPongParam->load() > 0.5f;
    s.outputDb = outputParam->load();
    s.drive = driveParam->load();
    return s;
}

float KasmoEchoProcessor::syncedLengthMs (double bpm, int division) noexcept
{
    // An index outside the table takes the nearest end. Index 6, a dotted eighth of 0.75 beats, at
    // 120 BPM gives 500 * 0.75 = 375 ms.
    const auto k = juce::jlimit (0, (int) divisions().size() - 1, division);
    return (float) (60000.0 / bpm) * divisions()[(size_t) k].beats;
}

float KasmoEchoProcessor::echoesStillToCome() const { return engine.echoesStillToCome(); }

zavrin::BypassFader::Host KasmoEchoProcessor::fadeHost() const
{
    return { getLatencySamples(), getMainBusNumInputChannels(), getMainBusNumOutputChannels() };
}

double KasmoEchoProcessor::getTailLengthSeconds() const { return 8.0; }
bool KasmoEchoProcessor::acceptsMidi() const { return false; }
bool KasmoEchoProcessor::producesMidi() const { return false; }
bool KasmoEchoProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* KasmoEchoProcessor::createEditor()
{
    // The caller takes ownership of the editor and deletes it.
    return new KasmoEchoEditor (*this);
}

bool KasmoEchoProcessor::hasEditor() const { return true; }

// JUCE expects at least one program, even from a plug-in that does not use them; presets go
// through applyPreset instead.
int KasmoEchoProcessor::getNumPrograms() { return 1; }
int KasmoEchoProcessor::getCurrentProgram() { return 0; }
void KasmoEchoProcessor::setCurrentProgram (int) {}
const juce::String KasmoEchoProcessor::getProgramName (int) { return {}; }
void KasmoEchoProcessor::changeProgramName (int, const juce::String&) {}

bool KasmoEchoProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    if (out != mono && out != stereo)
        return false;

    if (in == out)
        return true;

    // Mono into stereo is the one unequal pair accepted, since process copies the left channel to
    // the right; stereo into mono is refused.
    return in == mono && out == stereo;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KasmoEchoProcessor();
}
