#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/**
    The Standalone application's icon, drawn with the plug-in's own drawing
    kit and palette: one of the window's knobs, amber arc and all, on a
    rounded tile of the window's background.

    Drawn per size rather than scaled from one picture, so that the kit's
    minimum stroke and dot sizes keep the knob legible at 16 pixels.
    Message thread or any thread that owns the images it draws; may allocate.
*/
class AppIcon
{
public:
    /** The square sizes, in pixels, that desktops look up in the hicolor
        icon theme, from the smallest menu icon to the largest launcher tile. */
    static const std::vector<int>& sizes();

    /** The icon as a size × size ARGB image with a transparent surround. */
    static juce::Image draw (int size);

    /** Writes the icon at every size as PNG files in the hicolor theme's
        layout: folder/<size>x<size>/apps/<name>.png, creating the folders.
        @returns an error message, or empty on success */
    static juce::String writeTheme (const juce::File& folder, const juce::String& name);
};
