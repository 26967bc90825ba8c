#include "KasmoEchoEditor.h"
#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace enginetest;

namespace juce
{
// The framework's own step of its message loop on Linux: dispatches one
// pending message (timers, async updates) and returns. The test runs the
// message thread's loop itself, since the framework's loop never returns.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
juce::MemoryBlock stateOf (const std::vector<std::pair<const char*, float>>& values)
{
    KasmoEchoProcessor p;
    for (const auto& [id, value] : values)
        setParam (p, id, value);

    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

std::vector<float> rawValues (KasmoEchoProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (getParam (p, dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID().toRawUTF8()));
    return values;
}
} // namespace

TEST (Concurrency, StateMovesOnOtherThreadsWhileAudioRunsAndTheEditorWatches)
{
    // Hosts save and restore states on threads of their choosing while the
    // audio thread runs and the window's timer reads what the processor
    // publishes. Two states alternate on one thread, another thread saves
    // meanwhile, the host automates "mix", the audio thread renders and the
    // message thread runs the editor. Every value anyone sees is one that
    // some state or the automation put there; the sound stays finite.
    auto processor = makeProcessor (48000.0, 256);

    const auto stateA = stateOf ({ { "time", 40.0f }, { "feedback", 0.7f }, { "character", 2.0f }, { "tone", 2000.0f } });
    const auto stateB = stateOf ({ { "sync", 1.0f }, { "division", 3.0f }, { "warmth", 1.0f }, { "pingpong", 1.0f }, { "drive", 0.5f } });

    KasmoEchoProcessor a, b;
    a.setStateInformation (stateA.getData(), (int) stateA.getSize());
    b.setStateInformation (stateB.getData(), (int) stateB.getSize());
    const auto valuesA = rawValues (a);
    const auto valuesB = rawValues (b);
    const auto mixIndex = processor->apvts.getParameter ("mix")->getParameterIndex();

    processor->setStateInformation (stateA.getData(), (int) stateA.getSize());
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    auto* window = dynamic_cast<KasmoEchoEditor*> (editor.get());
    ASSERT_NE (window, nullptr);

    constexpr int loads = 150;
    std::atomic<int> workersLeft { 3 };
    std::atomic<bool> audioFinite { true }, savedStatesValid { true };
    std::atomic<int> blocks { 0 };

    std::thread loader ([&] {
        for (int i = 0; i < loads; ++i)
        {
            const auto& state = i % 2 == 0 ? stateB : stateA;
            processor->setStateInformation (state.getData(), (int) state.getSize());
        }
        --workersLeft;
    });

    std::thread saver ([&] {
        for (int i = 0; i < loads; ++i)
        {
            juce::MemoryBlock saved;
            processor->getStateInformation (saved);

            // Each saved value comes from one of the two states, or from the
            // automation (within the rounding of a trip through a block).
            KasmoEchoProcessor reloaded;
            reloaded.setStateInformation (saved.getData(), (int) saved.getSize());
            const auto values = rawValues (reloaded);

            for (size_t k = 0; k < values.size(); ++k)
            {
                const auto near = [&] (float expected) { return std::abs (values[k] - expected) <= 1.0e-4f * std::abs (expected) + 1.0e-6f; };
                if ((int) k != mixIndex && ! near (valuesA[k]) && ! near (valuesB[k]))
                    savedStatesValid = false;
            }
        }
        --workersLeft;
    });

    std::thread automation ([&] {
        juce::Random random (7);
        auto* mix = processor->apvts.getParameter ("mix");
        for (int i = 0; i < loads; ++i)
        {
            mix->beginChangeGesture();
            mix->setValueNotifyingHost (random.nextFloat());
            mix->endChangeGesture();
            std::this_thread::yield();
        }
        --workersLeft;
    });

    std::thread audio ([&] {
        juce::Random random (3);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        while (workersLeft > 0 || blocks < 100)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));

            processor->processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        audioFinite = false;
            ++blocks;
        }
    });

    // The message thread: the editor's timer, the attachments' updates and
    // the parameter tree's own timer, as the framework's loop would run them.
    while (workersLeft > 0 || blocks < 100)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }

        window->getView().timerCallback();

        const auto level = processor->echoLevel.load();
        const auto delayMs = processor->currentDelayMs.load();
        EXPECT_TRUE (level >= 0.0f && level <= 1.0f) << level;
        EXPECT_TRUE (std::isfinite (delayMs) && delayMs > 0.0f && delayMs <= 2000.0f) << delayMs;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    for (auto* t : { &loader, &saver, &automation, &audio })
        t->join();

    EXPECT_TRUE (audioFinite);
    EXPECT_TRUE (savedStatesValid);

    // With everything quiet again, the processor holds the last state loaded.
    const auto finalValues = rawValues (*processor);
    for (size_t k = 0; k < finalValues.size(); ++k)
    {
        if ((int) k != mixIndex)
        {
            EXPECT_NEAR (finalValues[k], valuesA[k], 1.0e-4f * std::abs (valuesA[k]) + 1.0e-6f) << k;
        }
    }

    editor.reset();
}
