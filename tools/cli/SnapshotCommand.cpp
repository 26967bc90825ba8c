#include "SnapshotCommand.h"

#include "ArgumentText.h"
#include "CommandError.h"
#include "KasmoEchoProcessor.h"
#include "PendingFile.h"
#include "zavrin/PlainNumber.h"
#include "zavrin/UpdateCheck.h"
#include "zavrin/WindowScale.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace kasmo::cli
{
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
            ::setenv (variable, previous.c_str(), 1);
        else
            ::unsetenv (variable);
    }

private:
    const char* variable;
    bool hadValue;
    // The bytes as they were, put back untouched: never read as text.
    std::string previous;
};

/** The window's zooms as --scale takes them: "0.75, 1, ... or 3". */
std::string zoomList()
{
    std::string list;
    const auto& steps = zavrin::WindowScale::zoomSteps;

    for (size_t i = 0; i < steps.size(); ++i)
        list += (i == 0 ? "" : i + 1 == steps.size() ? " or "
                                                     : ", ")
                + juce::String (steps[i], 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".").toStdString();

    return list;
}

/** The zoom a text names, when it is one of the window's. */
std::optional<double> zoomOf (const std::string& text)
{
    const auto value = zavrin::PlainNumber::read (ArgumentText::of (text));
    const auto& steps = zavrin::WindowScale::zoomSteps;

    if (value.has_value() && std::any_of (steps.begin(), steps.end(), [&value] (double step) { return zavrin::WindowScale::same (step, *value); }))
        return value;

    return {};
}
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

std::unique_ptr<ParsedCommand> SnapshotCommand::addTo (CLI::App& program)
{
    auto command = std::make_unique<ParsedCommand> (program, "snapshot", "Draw the plug-in's window into a PNG file, with no display");
    const auto picture = command->addValue ("OUT", "The PNG file to write", "a PNG file");
    picture.option.required();
    const auto scale = command->addValue ("--scale", "One of the window's zooms: " + zoomList() + " (1 gives 860 x 530 pixels)",
                                          "one of the window's zooms: " + zoomList(), "1");
    scale.option
        .check (CLI::Validator ([] (const std::string& text) { return zoomOf (text).has_value() ? std::string() : "the scale must be one of the window's zooms: " + zoomList(); },
                                "ZOOM"))
        ->capture_default_str();
    command->setAction ([&file = picture.text, &zoom = scale.text] (std::ostream& out, std::ostream&) {
        run (ArgumentText::fileOf (file), zoomOf (zoom).value_or (1.0), out);
    });
    return command;
}

} // namespace kasmo::cli
