// The tempo the Standalone gives Sync: JACK transport's while a timebase
// master runs it, otherwise the one typed or tapped, kept in its settings.

#include "StandaloneTempo.h"
#include "TempoPanel.h"
#include "support/EngineTestSupport.h"
#include "support/JackServer.h"

#include <gtest/gtest.h>

using enginetest::setParam;

namespace juce
{
// The framework's own step of its message loop on Linux (see ConcurrencyTests).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr int quarterNote = 8; // "1/4"
constexpr float ninetyBpmQuarterMs = 60000.0f / 90.0f;

/** A prepared processor at 1/4 synced, the Standalone's settings in memory. */
struct StandaloneTempoFixture : public ::testing::Test
{
    StandaloneTempoFixture()
    {
        setParam (*processor, "sync", 1.0f);
        setParam (*processor, "division", (float) quarterNote);
    }

    /** The delay time one block uses. */
    float blockDelayMs()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        return processor->currentDelayMs.load();
    }

    std::unique_ptr<KasmoEchoProcessor> processor = enginetest::makeProcessor (48000.0, 256);
    juce::PropertySet settings;
};

/** JACK's transport on a server of that name, read at every update. */
std::unique_ptr<zavrin::JackTransport> transportOf (const juce::String& serverName)
{
    return std::make_unique<zavrin::JackTransport> ("kasmo-test", serverName, juce::RelativeTime());
}
} // namespace

TEST_F (StandaloneTempoFixture, FollowsJackTransportAt90Bpm)
{
    if (! jacktest::isInstalled() || ! zavrin::JackTransport::isAvailable())
        GTEST_SKIP() << "jackd2 or libjack is not installed";

    jacktest::DummyServer server;
    ASSERT_TRUE (server.isRunning());

    StandaloneTempo tempo (&settings, transportOf (server.getName()));
    tempo.attachTo (*processor);
    EXPECT_EQ (tempo.getSource(), StandaloneTempo::Source::typed);

    {
        // jack_transport becomes the master at 120 BPM, then takes 90.
        const jacktest::TimebaseMaster master (server.getName(), 90.0);
        const auto bpm = jacktest::pollUntil ([&] {
            tempo.update();
            return tempo.getSource() == StandaloneTempo::Source::transport ? tempo.getBpm() : 0.0; },
                                              [] (auto b) { return b == 90.0; });
        ASSERT_EQ (bpm, 90.0);

        // The read-out knows before any block; the block follows it.
        EXPECT_NEAR (processor->delayMsAtLastTempo(), ninetyBpmQuarterMs, 0.01f);
        EXPECT_NEAR (blockDelayMs(), ninetyBpmQuarterMs, 0.01f);
        EXPECT_EQ (TempoPanel::menuItemText (tempo), "Tempo: 90 BPM (JACK transport)...");

        // A tempo typed meanwhile waits for the transport to give none.
        EXPECT_TRUE (tempo.setTypedText ("100"));
        EXPECT_EQ (tempo.getBpm(), 90.0);
    }

    const auto source = jacktest::pollUntil ([&] {
        tempo.update();
        return tempo.getSource(); },
                                             [] (auto s) { return s == StandaloneTempo::Source::typed; });
    EXPECT_EQ (source, StandaloneTempo::Source::typed);
    EXPECT_NEAR (blockDelayMs(), 600.0f, 0.01f);

    tempo.detach();
    EXPECT_EQ (processor->getPlayHead(), nullptr);
}

TEST_F (StandaloneTempoFixture, WithNoTransportATyped90BpmIsFollowedAndRemembered)
{
    // A server name that no server has: JACK gives no tempo.
    jacktest::DummyServer stopped;
    const auto noServer = stopped.getName();
    stopped.stop();

    {
        StandaloneTempo tempo (&settings, transportOf (noServer));
        tempo.attachTo (*processor);
        EXPECT_EQ (tempo.getBpm(), StandaloneTempo::defaultBpm);
        EXPECT_NEAR (blockDelayMs(), 500.0f, 0.01f);

        EXPECT_TRUE (tempo.setTypedText ("90 BPM"));
        EXPECT_EQ (tempo.getSource(), StandaloneTempo::Source::typed);
        EXPECT_NEAR (processor->delayMsAtLastTempo(), ninetyBpmQuarterMs, 0.01f);
        EXPECT_NEAR (blockDelayMs(), ninetyBpmQuarterMs, 0.01f);

        // Text that is no tempo changes nothing.
        EXPECT_FALSE (tempo.setTypedText ("fast"));
        EXPECT_EQ (tempo.getBpm(), 90.0);
        tempo.detach();
    }

    EXPECT_EQ (settings.getValue (StandaloneTempo::settingsKey), "90");

    // The next start.
    auto next = enginetest::makeProcessor (48000.0, 256);
    setParam (*next, "sync", 1.0f);
    setParam (*next, "division", (float) quarterNote);
    StandaloneTempo tempo (&settings, transportOf (noServer));
    tempo.attachTo (*next);
    EXPECT_EQ (tempo.getBpm(), 90.0);
    EXPECT_EQ (TempoPanel::menuItemText (tempo), "Tempo: 90 BPM...");
    processor = std::move (next);
    EXPECT_NEAR (blockDelayMs(), ninetyBpmQuarterMs, 0.01f);
    tempo.detach();
}

TEST_F (StandaloneTempoFixture, AKeptTempoThatIsNoneGivesTheDefault)
{
    for (const auto* kept : { "", "fast", "nan", "1e2", "-90", "0", "90,5", "1000000" })
    {
        settings.setValue (StandaloneTempo::settingsKey, kept);
        const StandaloneTempo tempo (&settings, nullptr);
        EXPECT_EQ (tempo.getBpm(), StandaloneTempo::defaultBpm) << kept;
    }
}

TEST_F (StandaloneTempoFixture, TappedTempoBecomesTheTypedOne)
{
    StandaloneTempo tempo (&settings, nullptr);

    for (const auto t : { 100.0, 100.7, 101.3, 102.0 })
        tempo.tapAt (t);

    EXPECT_EQ (tempo.getBpm(), 90.0);
    EXPECT_EQ (settings.getValue (StandaloneTempo::settingsKey), "90");
}

TEST_F (StandaloneTempoFixture, ThePanelTakesTypedTextAndSaysWhatItCannotRead)
{
    StandaloneTempo tempo (&settings, nullptr);
    TempoPanel panel (tempo);
    auto& field = panel.getField();

    EXPECT_EQ (field.getText(), "120");
    EXPECT_EQ (panel.getStatusText(), "Sync follows 120 BPM: JACK transport gives no tempo.");

    // The field hands Enter and Escape on through the message loop.
    const auto type = [&] (const juce::String& text, bool enter) {
        field.setText (text);
        field.keyPressed (juce::KeyPress (enter ? juce::KeyPress::returnKey : juce::KeyPress::escapeKey));
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    };

    type ("92.5 bpm", true);
    EXPECT_EQ (tempo.getBpm(), 92.5);
    EXPECT_EQ (field.getText(), "92.5");
    EXPECT_EQ (panel.getStatusText(), "Sync follows 92.5 BPM: JACK transport gives no tempo.");

    type ("ninety", true);
    EXPECT_EQ (tempo.getBpm(), 92.5);
    EXPECT_EQ (field.getText(), "ninety");
    EXPECT_EQ (panel.getStatusText(), "\"ninety\" is not a tempo: type a number of BPM from 1 to 1000.");

    // Escape brings back the tempo in use.
    type ("97", false);
    EXPECT_EQ (tempo.getBpm(), 92.5);
    EXPECT_EQ (field.getText(), "92.5");
}
