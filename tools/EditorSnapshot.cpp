// Renders the plug-in's window into a PNG file, headless: the real processor
// creates its editor, which is painted off-screen at the requested scale.
//
//   kasmo-snapshot <output.png> [--scale 1|2]

#include "KasmoEchoProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <iostream>
#include <memory>

namespace
{
    int usage()
    {
        std::cerr << "usage: kasmo-snapshot <output.png> [--scale 1|2]\n";
        return 2;
    }
} // namespace

int main (int argc, char** argv)
{
    juce::String outputPath;
    int scale = 1;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        // A "--scale" at the very end has no value to take, so it fails this test, and as it
        // starts with "-" it falls through to usage().
        if (argument == "--scale" && i + 1 < argc)
            scale = juce::String (argv[++i]).getIntValue();
        else if (argument.startsWith ("--scale="))
            scale = argument.fromFirstOccurrenceOf ("=", false, false).getIntValue();
        else if (outputPath.isEmpty() && ! argument.startsWith ("-"))
            outputPath = argument;
        else
            return usage();
    }

    // getIntValue() reads text without a leading number as 0, so "--scale=big" is turned away
    // here.
    if (outputPath.isEmpty() || (scale != 1 && scale != 2))
        return usage();

    // JUCE's GUI side must be running before the processor and its editor exist; declared ahead of
    // them, this is also destroyed after them.
    const juce::ScopedJuceInitialiser_GUI juce;

    KasmoEchoProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());

    if (editor == nullptr)
    {
        std::cerr << "kasmo-snapshot: the processor made no editor\n";
        return 1;
    }

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, static_cast<float> (scale));
    // The image keeps its own pixels, so the editor can go now; it must be deleted before the
    // processor that made it.
    editor.reset();

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (outputPath);
    // FileOutputStream opens an existing file at its end, so without this a second run would
    // append its PNG to the old one.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "kasmo-snapshot: cannot write " << file.getFullPathName() << "\n";
        return 1;
    }

    std::cout << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    return 0;
}
