/*
 * Finds the built bundles, creates plug-in instances from them and reads back parameters and
 * screen pixels. A description is looked up in the build tree first, and the same long-lived
 * format object then turns it into an instance.
 */
#include "HostSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace hosttest
{
juce::String nameOf (Format f) { return f == Format::vst3 ? "VST3" : "LV2"; }

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Format.
void PrintTo (Format f, std::ostream* os) { *os << nameOf (f); }

const juce::File pluginDir { KASMO_PLUGIN_DIR };

juce::AudioPluginFormat& formatFor (Format f)
{
    static juce::VST3PluginFormat vst3;
    static juce::LV2PluginFormat lv2;
    return f == Format::vst3 ? static_cast<juce::AudioPluginFormat&> (vst3) : lv2;
}

juce::PluginDescription describe (Format f)
{
    auto& format = formatFor (f);
    juce::OwnedArray<juce::PluginDescription> types;

    if (f == Format::vst3)
    {
        format.findAllTypesForFile (types, pluginDir.getChildFile ("VST3/Kasmo Echo.vst3").getFullPathName());
    }
    else
    {
        const juce::FileSearchPath buildTree (pluginDir.getChildFile ("LV2").getFullPathName());
        for (const auto& uri : format.searchPathsForPlugins (buildTree, false, false))
            format.findAllTypesForFile (types, uri);
    }

    // Returned by copy, because the array deletes its descriptions on leaving.
    for (auto* type : types)
        if (type->name == "Kasmo Echo")
            return *type;

    return {};
}

std::unique_ptr<juce::AudioPluginInstance> instantiate (Format f, double sampleRate, int blockSize)
{
    const auto description = describe (f);
    if (description.name.isEmpty())
        return {};

    juce::String error;
    auto instance = formatFor (f).createInstanceFromDescription (description, sampleRate, blockSize, error);
    // ASSERT cannot be used in a function that returns a value, so the failure is only recorded
    // and callers must still check for null.
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName (100) == name)
            return param;

    return nullptr;
}
juce::Image grabScreen (juce::Rectangle<int> area)
{
    // Starts black, which is what the caller gets if the capture fails; without a display the
    // result is an invalid image instead.
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    if (auto* grabbed = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                   (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap))
    {
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel (grabbed, x, y);
                // Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7: 0x2e2426
                // gives 46, 36, 38.
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff), (juce::uint8) (pixel & 0xff)));
            }
        XDestroyImage (grabbed);
    }

    XCloseDisplay (display);
    return image;
}
} // namespace hosttest
