#include "zavrin/WindowZoom.h"

#include "zavrin/DesktopScale.h"
#include "zavrin/EmbeddedWindowHints.h"

#include <cmath>
#include <iostream>

namespace zavrin
{
namespace
{
/** How long a new window waits for the desktop's scale before it opens at 1. */
constexpr int desktopScaleWaitMs = 250;

/** How often pending work is looked at: the desktop's scale, an embedded
    window's size hints. */
constexpr int timerIntervalMs = 200;

/** Sizes asked of the host that are still recognised when it hands one back. */
constexpr size_t sizesRemembered = 16;

/** The part of the window's scale that the framework applies by itself: on
    Linux it draws the Standalone's windows at the display's scale (its
    global scale included, which the Standalone sets to the rest of the
    desktop's), and a plug-in's at 1. */
double frameworkScale (const juce::AudioProcessor& processor)
{
#if JUCE_LINUX || JUCE_BSD
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            return display->scale;
#else
    juce::ignoreUnused (processor);
#endif

    return 1.0;
}

bool isLv2 (const juce::AudioProcessorEditor& editor)
{
    return editor.processor.wrapperType == juce::AudioProcessor::wrapperType_LV2;
}
} // namespace

WindowZoom::WindowZoom (juce::AudioProcessorEditor& e, juce::Component& d, int width, int height)
    : WindowZoom (e, d, width, height, Options())
{
}

WindowZoom::WindowZoom (juce::AudioProcessorEditor& e, juce::Component& d, int width, int height, Options o)
    : editor (e),
      design (d),
      designWidth (width),
      designHeight (height),
      options (std::move (o)),
      constrainer (width, height)
{
    if (options.desktopScale == nullptr)
        options.desktopScale = DesktopScale::readOnce;

    // Drawn at the desktop's scale times the zoom the user last chose, until
    // a host hands over a scale of its own.
    if (const auto desktop = options.desktopScale (desktopScaleWaitMs))
        scale.setDesktopScale (*desktop);
    else
        desktopScalePending = true;

    scale.setFrameworkScale (frameworkScale (editor.processor));
    scale.setZoom (WindowSettings (options.settingsFile).getZoom().value_or (1.0));
}

void WindowZoom::open()
{
    // Inside a host or the Standalone the user may resize the window; a
    // size becomes a zoom with the design's aspect.
    if (editor.processor.wrapperType != juce::AudioProcessor::wrapperType_Undefined)
    {
        editor.setConstrainer (&constrainer);
        editor.setResizable (true, false);
    }

    apply();

    {
        const juce::ScopedValueSetter<bool> resizing (resizingItself, true);
        editor.setSize (designWidth, designHeight);
    }

    askedFor.push_back (sizeInParent ({ designWidth, designHeight }));
    opened = true;
    placeDesign();
    startTimer (timerIntervalMs);
}

WindowZoom::~WindowZoom()
{
    stopTimer();
}

void WindowZoom::setHostScale (float hostScale)
{
    scale.setHostScale (static_cast<double> (hostScale));

    if (opened)
        apply();
}

void WindowZoom::apply()
{
    const auto editorScale = scale.getEditorScale();
    editor.juce::AudioProcessorEditor::setScaleFactor (static_cast<float> (editorScale));
    constrainer.setScaleOnScreen (editorScale);
}

juce::Point<int> WindowZoom::sizeInParent (juce::Point<int> editorSize) const
{
    const auto editorScale = scale.getEditorScale();
    return { juce::roundToInt (editorSize.x * editorScale), juce::roundToInt (editorSize.y * editorScale) };
}

bool WindowZoom::wasAskedFor (juce::Point<int> size) const
{
    // A pixel either way is the rounding of a size the window itself reported.
    for (const auto& asked : askedFor)
        if (std::abs (asked.x - size.x) <= 1 && std::abs (asked.y - size.y) <= 1)
            return true;

    return false;
}

void WindowZoom::askForDesignSize()
{
    {
        const juce::ScopedValueSetter<bool> resizing (resizingItself, true);

        // The LV2 wrapper tells the host of a new size only when the editor's
        // own size changes, never when its scale does.
        if (isLv2 (editor))
            editor.setSize (designWidth, designHeight + 1);

        editor.setSize (designWidth, designHeight);
    }

    askedFor.push_back (sizeInParent ({ designWidth, designHeight }));

    if (askedFor.size() > sizesRemembered)
        askedFor.erase (askedFor.begin());

    placeDesign();
    updateEmbeddedWindowHints (true);
}

void WindowZoom::placeDesign()
{
    design.setBounds ((editor.getWidth() - designWidth) / 2, (editor.getHeight() - designHeight) / 2, designWidth, designHeight);
}

void WindowZoom::choose (double zoom)
{
    scale.setZoom (zoom);
    apply();
    askForDesignSize();
    remember();
}

void WindowZoom::editorResized()
{
    const juce::Point<int> size (editor.getWidth(), editor.getHeight());

    if (! opened)
        return;

    if (resizingItself || size.x <= 0 || size.y <= 0 || size == juce::Point<int> (designWidth, designHeight))
    {
        placeDesign();
        return;
    }

    const auto place = sizeInParent (size);

    // A host that keeps a larger place than the one asked for: the design
    // stays at its zoom, in the middle.
    if (size.x >= designWidth && size.y >= designHeight && wasAskedFor (place))
    {
        placeDesign();
        updateEmbeddedWindowHints (true);
        return;
    }

    const auto oldScale = scale.getEditorScale();
    const auto zoom = scale.zoomToFit (size.x * oldScale, size.y * oldScale, designWidth, designHeight);

    // Less than a pixel on screen is no new zoom.
    if (std::abs (zoom - scale.getZoom()) * scale.getBase() * designWidth >= 1.0)
    {
        scale.setZoom (zoom);
        apply();
        remember();
    }

    // The place stays the host's: the editor takes its size in its new units.
    const auto newScale = scale.getEditorScale();

    {
        const juce::ScopedValueSetter<bool> resizing (resizingItself, true);
        editor.setSize (juce::jmax (designWidth, juce::roundToInt (place.x / newScale)),
                        juce::jmax (designHeight, juce::roundToInt (place.y / newScale)));
    }

    askedFor.push_back (sizeInParent ({ editor.getWidth(), editor.getHeight() }));

    if (askedFor.size() > sizesRemembered)
        askedFor.erase (askedFor.begin());

    placeDesign();
    updateEmbeddedWindowHints (true);
}

void WindowZoom::remember()
{
    const auto saved = WindowSettings (options.settingsFile).setZoom (scale.getZoom());
    saveProblem = saved.failed() ? saved.getErrorMessage() : juce::String();

    // The Standalone has a terminal to say it on; a plug-in says it in its menu.
    if (saved.failed() && editor.processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        std::cerr << "The zoom is not remembered for new windows: " << saveProblem << std::endl;
}

juce::PopupMenu WindowZoom::createMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Zoom");

    for (const auto zoom : WindowScale::zoomSteps)
    {
        menu.addItem (juce::String (juce::roundToInt (zoom * 100.0)) + " %", true, WindowScale::same (zoom, getZoom()),
                      [self = juce::Component::SafePointer<juce::AudioProcessorEditor> (&editor), this, zoom] {
                          if (self != nullptr)
                              choose (zoom);
                      });
    }

    if (saveProblem.isNotEmpty())
    {
        menu.addSeparator();
        menu.addItem ("Not remembered for new windows: " + saveProblem, false, false, [] {});
    }

    return menu;
}

void WindowZoom::showMenu()
{
    // Inside the window, so that the menu is drawn at the window's scale.
    createMenu().showMenuAsync (juce::PopupMenu::Options().withParentComponent (&editor));
}

void WindowZoom::updateEmbeddedWindowHints (bool always)
{
    if (! isLv2 (editor))
        return;

    if (auto* peer = editor.getPeer())
    {
        const juce::Point<int> size (peer->getBounds().getWidth(), peer->getBounds().getHeight());

        if (always || size != hintedSize)
        {
            EmbeddedWindowHints::fixSize (*peer);
            hintedSize = size;
        }
    }
}

void WindowZoom::timerCallback()
{
    checkPending();
}

void WindowZoom::checkPending()
{
    if (desktopScalePending)
    {
        if (const auto desktop = options.desktopScale (0))
        {
            desktopScalePending = false;
            scale.setDesktopScale (*desktop);
            apply();
            askForDesignSize();
        }
    }

    updateEmbeddedWindowHints (false);
}

} // namespace zavrin
