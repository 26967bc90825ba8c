#include "SnapshotCommand.h"

#include "CommandError.h"
#include "KasmoEchoProcessor.h"
#include "PendingFile.h"
#include "zavrin/UpdateCheck.h"

#include <cstdlib>
#include <memory>

namespace
{
/** Points the update check at a manifest that does not exist while it
    lives: no cached answer is read and nothing is fetched. */
class NoUpdateNotice
{
public:
    NoUpdateNotice()
        : variable (zavrin::UpdateCheck::environmentVariable),
          hadValue (std::getenv (variable) != nullptr),
          previous (hadValue ? std::getenv (variable) : "")
    {
        const auto nowhere = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getChildFile ("kasmo-echo-no-manifest-" + juce::Uuid().toString() + ".json");
        ::setenv (variable, juce::URL (nowhere).toString (false).toRawUTF8(), 1);
    }

    ~NoUpdateNotice()
    {
        if (hadValue)
            ::setenv (variable, previous.toRawUTF8(), 1);
        else
            ::unsetenv (variable);
    }

private:
    const char* variable;
    bool hadValue;
    juce::String previous;
};
} // namespace

juce::Image SnapshotCommand::drawWindow (double scale)
{
    const NoUpdateNotice noNotice;

    KasmoEchoProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());

    if (editor == nullptr)
        throw CommandError ("the processor made no editor");

    // The transform a host's window applies to the editor, and the area it
    // rounds that to. At a zoom whose size is not a whole number of pixels
    // (530 x 0.75 = 397.5) the last row is the design's edge over the
    // wrappers' black, as in a host.
    const auto transform = juce::AffineTransform::scale (static_cast<float> (scale));
    const auto area = editor->getLocalBounds().transformedBy (transform);
    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);

    {
        juce::Graphics g (image);

        if (area.toFloat() != editor->getLocalBounds().toFloat().transformedBy (transform))
            g.fillAll (juce::Colours::black);

        g.addTransform (transform);
        editor->paintEntireComponent (g, true);
    }

    editor.reset();
    return image;
}

void SnapshotCommand::writePng (const juce::Image& image, const juce::File& file)
{
    PendingFile pending (file);
    juce::MemoryOutputStream png;

    if (! juce::PNGImageFormat().writeImageToStream (image, png))
        throw CommandError (("cannot encode the picture for " + file.getFullPathName()).toStdString());

    pending.write (png.getData(), png.getDataSize());
    pending.commit();
}

void SnapshotCommand::run (const juce::File& output, double scale, std::ostream& out)
{
    const auto image = drawWindow (scale);
    writePng (image, output);
    out << output.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
}
