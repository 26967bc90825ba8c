#pragma once

#include "ParsedCommand.h"
#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <ostream>

namespace kasmo::cli
{

/**
    `kasmo-echo snapshot OUT.png`: the plug-in's window as a picture, drawn
    off-screen by the real editor of a fresh processor, with no display.

    The window is drawn as a fresh installation shows it: the update check
    reads no cached answer and fetches nothing, so the version label shows the
    plug-in's own version.

    Message thread only: it builds an editor.
*/
class SnapshotCommand
{
public:
    /** Draws the window as it is seen on screen at one of the window's zooms
        (1 gives 860 x 530): the whole design under one scale, with the size
        in whole pixels that a host's window gets at that scale. */
    static juce::Image drawWindow (double scale);

    /** Draws the window and writes it as a PNG file, atomically. */
    static void run (const juce::File& output, double scale, std::ostream& out);

    /** Adds the command and its options to the program's parser; its action
        runs it with the values given. */
    static std::unique_ptr<ParsedCommand> addTo (CLI::App& program);

    /** Writes an image as a PNG file under a temporary name, then renames it. */
    static void writePng (const juce::Image& image, const juce::File& file);
};

} // namespace kasmo::cli
