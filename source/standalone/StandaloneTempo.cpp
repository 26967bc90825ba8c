/*
 * Chooses between the transport's tempo and the typed one, and hands the result to the processor
 * through a play head. Typing and tapping both end in setTypedBpm, which stores the value and then
 * calls update. The timer calls update too, and it tells the processor and the listeners when the
 * tempo or its source differs from what was last given.
 */
#include "StandaloneTempo.h"

#include "KasmoEchoProcessor.h"
#include "zavrin/Tempo.h"

StandaloneTempo::StandaloneTempo (juce::PropertySet* settingsToUse, std::unique_ptr<zavrin::JackTransport> transportToUse)
    : settings (settingsToUse), transport (std::move (transportToUse))
{
    // The settings file is outside input: a value that is no tempo is none.
    if (settings != nullptr)
        if (const auto kept = zavrin::Tempo::fromText (settings->getValue (settingsKey)))
            typedBpm = zavrin::Tempo::rounded (*kept);

    // Set before update() compares: a kept tempo of 90 then counts as no change, unless the
    // transport gives a tempo.
    playHead.setBpm (typedBpm);
    update();
    startTimerHz (transportReadsPerSecond);
}

StandaloneTempo::~StandaloneTempo()
{
    stopTimer();
    jassert (attached == nullptr); // detach() first, while the processor exists
}

void StandaloneTempo::attachTo (juce::AudioProcessor& processor)
{
    {
        const juce::ScopedLock lock (processor.getCallbackLock());
        processor.setPlayHead (&playHead);
    }

    attached = &processor;

    // update() reports changes alone, so a processor attached later has to be told the current
    // tempo here.
    if (auto* echo = dynamic_cast<KasmoEchoProcessor*> (attached))
        echo->hostTempoChanged (getBpm());
}

void StandaloneTempo::detach()
{
    if (attached == nullptr)
        return;

    {
        const juce::ScopedLock lock (attached->getCallbackLock());
        // A play head that somebody else has set since is left in place.
        if (attached->getPlayHead() == &playHead)
            attached->setPlayHead (nullptr);
    }

    attached = nullptr;
}

bool StandaloneTempo::setTypedText (const juce::String& text)
{
    const auto bpm = zavrin::Tempo::fromText (text);

    if (! bpm.has_value())
        return false;

    setTypedBpm (*bpm);
    return true;
}

void StandaloneTempo::setTypedBpm (double bpm)
{
    if (! zavrin::Tempo::isUsable (bpm))
        return;

    typedBpm = zavrin::Tempo::rounded (bpm);

    if (settings != nullptr)
        settings->setValue (settingsKey, zavrin::Tempo::toText (typedBpm));

    update();
    // Sent even if update() returned early because the transport's tempo still counts: the typed
    // tempo has changed all the same.
    sendChangeMessage();
}

void StandaloneTempo::tapAt (double seconds)
{
    if (const auto tapped = taps.tap (seconds))
        setTypedBpm (*tapped);
}

void StandaloneTempo::tap()
{
    tapAt (juce::Time::getMillisecondCounterHiRes() / 1000.0);
}

void StandaloneTempo::update()
{
    const auto fromTransport = transport != nullptr ? transport->tempo() : std::nullopt;
    const auto newSource = fromTransport.has_value() ? Source::transport : Source::typed;
    const auto newBpm = fromTransport.value_or (typedBpm);

    // The source is compared as well: a transport at 120 taking over from a typed 120 must still
    // change what the panel says.
    if (newSource == source && newBpm == getBpm())
        return;

    source = newSource;
    playHead.setBpm (newBpm);

    if (auto* echo = dynamic_cast<KasmoEchoProcessor*> (attached))
        echo->hostTempoChanged (newBpm);

    sendChangeMessage();
}
