#include "KasmoEchoProcessor.h"

#include "KasmoEchoEditor.h"

#include <cmath>

KasmoEchoProcessor::KasmoEchoProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "KasmoEcho", createLayout())
{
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
    engine.prepare (sampleRate, samplesPerBlock, getTotalNumOutputChannels());
    engine.reset (currentSettings());
    setLatencySamples (engine.latencySamples());
    bypassFader.prepare (engine.getSampleRate(), engine.getMaxBlock(), engine.latencySamples());
}

void KasmoEchoProcessor::releaseResources() {}

void KasmoEchoProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    bypassFader.processBlock (buffer, fadeHost(), [this] (juce::AudioBuffer<float>& chunk) { process (chunk); });
}

void KasmoEchoProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    bypassFader.processBlockBypassed (buffer, fadeHost(), [this] (juce::AudioBuffer<float>& chunk) { process (chunk); });
}

void KasmoEchoProcessor::process (juce::AudioBuffer<float>& chunk) noexcept
{
    // A mono input on a stereo output becomes dual mono.
    if (getTotalNumInputChannels() == 1 && getTotalNumOutputChannels() == 2 && chunk.getNumSamples() >= 1)
        chunk.copyFrom (1, 0, chunk, 0, 0, chunk.getNumSamples());

    const auto published = engine.process (chunk, currentSettings());
    currentDelayMs.store (published.delayMs);
    echoLevel.store (published.echoLevel);
}

kasmo::EchoSettings KasmoEchoProcessor::currentSettings() const noexcept
{
    kasmo::EchoSettings s;
    s.delayMs = timeParam->load();

    // A synced delay takes its length from the host's tempo, or from 120 BPM
    // when the host gives none.
    if (syncParam->load() > 0.5f)
    {
        auto bpm = defaultBpm;
        if (auto* host = getPlayHead())
            if (const auto position = host->getPosition())
                if (const auto hostBpm = position->getBpm())
                    if (std::isfinite (*hostBpm) && *hostBpm > 0.0)
                        bpm = *hostBpm;

        s.delayMs = juce::jlimit (minSyncedMs, maxSyncedMs, syncedLengthMs (bpm, (int) divisionParam->load()));
    }

    s.feedback = feedbackParam->load();
    s.mix = mixParam->load();
    s.warmth = warmthParam->load();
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
    return new KasmoEchoEditor (*this);
}

bool KasmoEchoProcessor::hasEditor() const { return true; }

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

    return in == mono && out == stereo;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KasmoEchoProcessor();
}
