// Time of a full paint of the plug-in's window: the editor's artwork and every
// control on top of it, into an image of the window's size, at scale 1 and 2.
// The host asks for a full paint only when the window opens or is uncovered;
// the editor's own timer repaints small areas.

#include "KasmoEchoProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

namespace
{
void fullPaint (benchmark::State& state, bool artworkOnly)
{
    const auto scale = static_cast<float> (state.range (0));
    KasmoEchoProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());

    const auto bounds = editor->getLocalBounds();
    juce::Image image (juce::Image::ARGB, juce::roundToInt (static_cast<float> (bounds.getWidth()) * scale),
                       juce::roundToInt (static_cast<float> (bounds.getHeight()) * scale), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));

        if (artworkOnly)
            editor->paint (g);
        else
            editor->paintEntireComponent (g, true);

        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }

    editor.reset();
}

void BM_EditorFullPaint (benchmark::State& state) { fullPaint (state, false); }
void BM_EditorArtworkPaint (benchmark::State& state) { fullPaint (state, true); }
} // namespace

BENCHMARK (BM_EditorFullPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorArtworkPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
