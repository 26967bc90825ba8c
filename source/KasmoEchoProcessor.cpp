/*
 * Connects the echo to the plug-in host: it declares the buses, looks up the parameters and
 * answers the host's questions about tail, programs and layouts. Normal and bypassed blocks both
 * go through one fader, which is handed the same process() callback either way, so the switch
 * between them is decided there and not here.
 */
#include "KasmoEchoProcessor.h"

#include "KasmoEchoEditor.h"

KasmoEchoProcessor::KasmoEchoProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "KasmoEcho", createLayout())
{
    // Looked up by name once, so that reading a value later is a plain atomic load with no string
    // search. The pointers belong to apvts and last as long as it does; an ID that createLayout()
    // does not define would give null.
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

void KasmoEchoProcessor::releaseResources() {}

void KasmoEchoProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    bypassFader.processBlock (buffer, fadeHost(), [this] (juce::AudioBuffer<float>& chunk) { process (chunk); });
}

void KasmoEchoProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    bypassFader.processBlockBypassed (buffer, fadeHost(), [this] (juce::AudioBuffer<float>& chunk) { process (chunk); });
}

// Gathered afresh for each block, so a changed latency or channel count reaches the fader with the
// next one.
zavrin::BypassFader::Host KasmoEchoProcessor::fadeHost() const
{
    return { getLatencySamples(), getMainBusNumInputChannels(), getMainBusNumOutputChannels() };
}

double KasmoEchoProcessor::getTailLengthSeconds() const { return 8.0; }
bool KasmoEchoProcessor::acceptsMidi() const { return false; }
bool KasmoEchoProcessor::producesMidi() const { return false; }
bool KasmoEchoProcessor::isMidiEffect() const { return false; }

// The caller takes ownership of the editor, which keeps a reference to this processor and so must
// be deleted first.
juce::AudioProcessorEditor* KasmoEchoProcessor::createEditor()
{
    return new KasmoEchoEditor (*this);
}

bool KasmoEchoProcessor::hasEditor() const { return true; }

// One program rather than none, as some hosts cope badly with zero.
int KasmoEchoProcessor::getNumPrograms() { return 1; }
int KasmoEchoProcessor::getCurrentProgram() { return 0; }
void KasmoEchoProcessor::setCurrentProgram (int) {}
const juce::String KasmoEchoProcessor::getProgramName (int) { return {}; }
void KasmoEchoProcessor::changeProgramName (int, const juce::String&) {}

// Accepts mono to mono, stereo to stereo and mono to stereo. Stereo to mono is refused, and so is
// a disabled input, which equals neither output set.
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
