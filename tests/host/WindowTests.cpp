// The plug-in's window as a host shows it, through the framework's VST3
// hosting under a virtual X server: at the desktop's scale, at the zoom the
// user chose, and under the mouse.

#include "HostSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <set>

using namespace hosttest;

namespace
{
/** Sets or clears an environment variable while it lives. */
class ScopedVariable
{
public:
    ScopedVariable (const char* variableName, const char* value)
        : name (variableName), had (std::getenv (variableName) != nullptr), previous (had ? std::getenv (variableName) : "")
    {
        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }

    ~ScopedVariable()
    {
        if (had)
            setenv (name, previous.toRawUTF8(), 1);
        else
            unsetenv (name);
    }

private:
    const char* name;
    bool had;
    juce::String previous;
};

/** The window as `kasmo-echo snapshot --scale` draws it. */
juce::Image snapshot (const juce::String& scale)
{
    const auto file = juce::File::createTempFile (".png");
    juce::ChildProcess program;
    const juce::StringArray command { KASMO_ECHO_PROGRAM, "snapshot", file.getFullPathName(), "--scale", scale };

    if (! program.start (command) || ! program.waitForProcessToFinish (60000) || program.getExitCode() != 0)
    {
        ADD_FAILURE() << command.joinIntoString (" ") << ": " << program.readAllProcessOutput();
        return {};
    }

    auto image = juce::ImageFileFormat::loadFrom (file);
    file.deleteFile();
    return image;
}

/** The share of pixels that differ by more than a little on some channel:
    anti-aliasing may differ by a step or two, text and controls may not. */
double differingShare (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return 1.0;

    int differing = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const auto distance = juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()));
            differing += distance > 24 ? 1 : 0;
        }

    return differing / (double) (a.getWidth() * a.getHeight());
}

/** The plug-in's window on screen at the top-left corner, once the host's
    window has taken the plug-in's size and the plug-in has painted it. */
class ShownWindow
{
public:
    explicit ShownWindow (juce::AudioPluginInstance& plugin)
        : editor (plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;

        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);

        // The bottom-right corner of the design is the background's dark end.
        for (int attempt = 0; attempt < 50; ++attempt)
        {
            pump (200);
            shown = grabScreen (editor->getScreenBounds());

            if (shown.isValid() && shown.getWidth() > 4 && shown.getPixelAt (shown.getWidth() - 3, shown.getHeight() - 3).getBrightness() < 0.12f
                && shown.getPixelAt (shown.getWidth() - 3, shown.getHeight() - 3).getBrightness() > 0.02f)
                break;
        }
    }

    ~ShownWindow()
    {
        if (editor != nullptr)
        {
            editor->setVisible (false);
            editor->removeFromDesktop();
        }
    }

    static void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Image shown;
};

/** A left-button drag on the screen, as the X server's test extension makes it. */
void dragOnScreen (juce::Point<int> from, juce::Point<int> to)
{
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);

    const auto moveTo = [display] (juce::Point<int> p) {
        XTestFakeMotionEvent (display, -1, p.x, p.y, CurrentTime);
        XFlush (display);
        ShownWindow::pump (60);
    };

    moveTo (from);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XFlush (display);
    ShownWindow::pump (60);

    for (int step = 1; step <= 8; ++step)
        moveTo (from + (to - from) * step / 8);

    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XFlush (display);
    ShownWindow::pump (200);
    XCloseDisplay (display);
}

/** A left-button click on the screen. */
void clickOnScreen (juce::Point<int> at)
{
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    XTestFakeMotionEvent (display, -1, at.x, at.y, CurrentTime);
    XFlush (display);
    ShownWindow::pump (60);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XFlush (display);
    ShownWindow::pump (60);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XFlush (display);
    ShownWindow::pump (300);
    XCloseDisplay (display);
}

/** A right-button click on the screen. */
void rightClickOnScreen (juce::Point<int> at)
{
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    XTestFakeMotionEvent (display, -1, at.x, at.y, CurrentTime);
    XFlush (display);
    ShownWindow::pump (60);
    XTestFakeButtonEvent (display, 3, True, CurrentTime);
    XFlush (display);
    ShownWindow::pump (60);
    XTestFakeButtonEvent (display, 3, False, CurrentTime);
    XFlush (display);
    ShownWindow::pump (300);
    XCloseDisplay (display);
}

/** Keys pressed and released one after the other, as the X server's test
    extension makes them: key symbols, or the characters of a text. */
void keysOnScreen (const std::vector<KeySym>& keys)
{
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);

    for (const auto key : keys)
    {
        const auto code = XKeysymToKeycode (display, key);
        ASSERT_NE (code, 0) << key;
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XFlush (display);
        ShownWindow::pump (30);
        XTestFakeKeyEvent (display, code, False, CurrentTime);
        XFlush (display);
        ShownWindow::pump (30);
    }

    ShownWindow::pump (200);
    XCloseDisplay (display);
}

void typeOnScreen (const char* text)
{
    std::vector<KeySym> keys;

    for (auto* c = text; *c != 0; ++c)
        keys.push_back (*c == ' ' ? XK_space : *c == '.' ? XK_period
                                           : *c == '-'   ? XK_minus
                                                         : static_cast<KeySym> (*c));

    keysOnScreen (keys);
}

/** Where two pictures of the same size differ by more than a rounding step
    of anti-aliasing (a repainted knob's edge may land a step or two apart);
    empty when nowhere. */
juce::Rectangle<int> changedArea (const juce::Image& before, const juce::Image& after)
{
    constexpr int roundingSteps = 4;
    juce::Rectangle<int> area;

    const auto distance = [] (juce::Colour p, juce::Colour q) {
        return juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()));
    };

    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            if (distance (before.getPixelAt (x, y), after.getPixelAt (x, y)) > roundingSteps)
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });

    return area;
}

class HostedWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "plug-in windows are embedded X11 windows: run under an X server (ctest uses xvfb-run)";

        // A bare X server has no window manager; errors about the hints that
        // name one are harmless.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        settings.deleteFile();
    }

    void TearDown() override { settings.deleteFile(); }

    void chooseZoom (const juce::String& zoom) const
    {
        settings.getParentDirectory().createDirectory();
        settings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"zoom\" val=\"" + zoom + "\"/>\n</PROPERTIES>\n");
    }

    const juce::File settings = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/Mirrowfen Audio/Window.settings");
    ScopedVariable noGdk { "GDK_SCALE", nullptr }, noQt { "QT_SCALE_FACTOR", nullptr };
};
} // namespace

/** A window at a desktop scale and a chosen zoom. The desktop's scale is
    read once per process, so each case runs in a process of its own. */
struct Shown
{
    const char* gdkScale;
    const char* zoom;
    const char* snapshotScale;
    int width, height;
};

void PrintTo (const Shown& s, std::ostream* os)
{
    *os << "GDK_SCALE " << (s.gdkScale != nullptr ? s.gdkScale : "unset") << ", zoom " << (s.zoom != nullptr ? s.zoom : "none");
}

class HostedWindowAt : public HostedWindow,
                       public testing::WithParamInterface<Shown>
{
};

TEST_P (HostedWindowAt, FillsTheHostsPlaceAtTheDesktopsScaleAndAtTheChosenZoom)
{
    const auto& c = GetParam();
    const ScopedVariable gdk ("GDK_SCALE", c.gdkScale);
    settings.deleteFile();

    if (c.zoom != nullptr)
        chooseZoom (c.zoom);

    auto plugin = instantiate (Format::vst3);
    ASSERT_NE (plugin, nullptr);
    const ShownWindow window (*plugin);
    ASSERT_NE (window.editor, nullptr);
    EXPECT_EQ (window.editor->getWidth(), c.width);
    EXPECT_EQ (window.editor->getHeight(), c.height);

    // Kept beside the built plug-ins for a person to look at.
    const auto picture = pluginDir.getChildFile ("host-window-VST3-" + juce::String (c.width) + "x" + juce::String (c.height) + ".png");
    picture.deleteFile();
    juce::FileOutputStream stream (picture);
    juce::PNGImageFormat().writeImageToStream (window.shown, stream);

    EXPECT_LT (differingShare (window.shown, snapshot (c.snapshotScale)), 0.005) << "see " << picture.getFullPathName();
}

INSTANTIATE_TEST_SUITE_P (Scales, HostedWindowAt,
                          testing::Values (Shown { nullptr, nullptr, "1", 860, 530 }, Shown { "2", nullptr, "2", 1720, 1060 },
                                           Shown { nullptr, "1.5", "1.5", 1290, 795 }),
                          [] (const testing::TestParamInfo<Shown>& shown) {
                              return shown.param.gdkScale != nullptr ? "DesktopAt2" : shown.param.zoom != nullptr ? "ZoomedTo150"
                                                                                                                  : "AtOne";
                          });

TEST_F (HostedWindow, APresetChosenInTheWindowReachesTheHostAsAKnobTurnWould)
{
    // The presets folder of this test alone.
    const auto data = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kasmo-host-presets-" + juce::Uuid().toString());
    const ScopedVariable dataHome ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8());

    auto plugin = instantiate (Format::vst3);
    ASSERT_NE (plugin, nullptr);

    struct Ear : public juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int index, float) override { changed.insert (index); }
        void parameterGestureChanged (int index, bool starting) override { (starting ? begun : ended).insert (index); }
        std::set<int> changed, begun, ended;
    } ear;

    for (auto* param : plugin->getParameters())
        param->addListener (&ear);

    const ShownWindow window (*plugin);
    ASSERT_NE (window.editor, nullptr);

    // The bar's right chevron, in the footer's middle: from no preset, the
    // first preset ("Default"), then the second ("Slapback").
    const auto next = window.editor->getScreenPosition() + juce::Point<int> (510, 513);
    clickOnScreen (next);
    clickOnScreen (next);

    for (auto* param : plugin->getParameters())
        param->removeListener (&ear);

    EXPECT_EQ (parameterNamed (*plugin, "Time")->getCurrentValueAsText(), "110 ms");
    EXPECT_EQ (parameterNamed (*plugin, "Feedback")->getCurrentValueAsText(), "0%");
    EXPECT_EQ (parameterNamed (*plugin, "Character")->getCurrentValueAsText(), "Tape");
    EXPECT_GE (ear.changed.size(), 4u) << "the host heard the new values";
    EXPECT_EQ (ear.begun, ear.ended);
    EXPECT_TRUE (std::includes (ear.begun.begin(), ear.begun.end(), ear.changed.begin(), ear.changed.end())) << "each inside a gesture";
    data.deleteRecursively();
}

TEST_F (HostedWindow, ADragWhereAKnobIsDrawnAtTwiceTheSizeMovesItsParameter)
{
    const ScopedVariable gdk ("GDK_SCALE", "2");
    auto plugin = instantiate (Format::vst3);
    ASSERT_NE (plugin, nullptr);
    auto* feedback = parameterNamed (*plugin, "Feedback");
    auto* mix = parameterNamed (*plugin, "Mix");
    ASSERT_NE (feedback, nullptr);
    const auto before = feedback->getValue();
    const auto mixBefore = mix->getValue();

    const ShownWindow window (*plugin);
    ASSERT_NE (window.editor, nullptr);
    ASSERT_EQ (window.editor->getWidth(), 1720);

    // The Feedback knob is drawn around (252, 196) of the design; at twice
    // the size that is (504, 392) on screen. Dragging up turns it up.
    const auto centre = window.editor->getScreenPosition() + juce::Point<int> (504, 392);
    dragOnScreen (centre, centre - juce::Point<int> (0, 120));

    EXPECT_GT (feedback->getValue(), before + 0.05f);
    EXPECT_FLOAT_EQ (mix->getValue(), mixBefore) << "the knob beside it";
}

TEST_F (HostedWindow, KeysAndTypedValuesReachTheHostAndTheFocusRingShowsOnlyAfterAKey)
{
    auto plugin = instantiate (Format::vst3);
    ASSERT_NE (plugin, nullptr);
    auto* time = parameterNamed (*plugin, "Time");
    auto* feedback = parameterNamed (*plugin, "Feedback");
    ASSERT_NE (time, nullptr);
    ASSERT_NE (feedback, nullptr);

    struct Ear : public juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int index, bool starting) override { (starting ? begun : ended).push_back (index); }
        std::vector<int> begun, ended;
    } ear;

    time->addListener (&ear);
    feedback->addListener (&ear);

    const ShownWindow window (*plugin);
    ASSERT_NE (window.editor, nullptr);
    ASSERT_EQ (window.editor->getWidth(), 860);
    const auto origin = window.editor->getScreenPosition();
    const auto screen = [&window] { return grabScreen (window.editor->getScreenBounds()); };

    // A click on a knob (on its name, so as not to touch its value), then on the
    // background, takes the keyboard and draws nothing.
    clickOnScreen (origin + juce::Point<int> (540, 130));
    EXPECT_TRUE (changedArea (window.shown, screen()).isEmpty()) << changedArea (window.shown, screen()).toString();
    clickOnScreen (origin + juce::Point<int> (300, 70));
    EXPECT_TRUE (changedArea (window.shown, screen()).isEmpty()) << changedArea (window.shown, screen()).toString();

    // Tab: the time knob, the first control, shows its ring and nothing else changes.
    keysOnScreen ({ XK_Tab });
    const auto ringed = changedArea (window.shown, screen());
    EXPECT_FALSE (ringed.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (36, 100, 144, 190).contains (ringed)) << ringed.toString();

    // Return opens the field; a typed time in seconds lands as milliseconds, in one gesture.
    keysOnScreen ({ XK_Return });
    typeOnScreen ("1.5 s");
    keysOnScreen ({ XK_Return });
    EXPECT_EQ (time->getCurrentValueAsText(), "1.50 s");
    EXPECT_EQ (ear.begun, std::vector<int> { time->getParameterIndex() });
    EXPECT_EQ (ear.ended, ear.begun);

    // Escape leaves it.
    keysOnScreen ({ XK_Return });
    typeOnScreen ("2 s");
    keysOnScreen ({ XK_Escape });
    EXPECT_EQ (time->getCurrentValueAsText(), "1.50 s");
    EXPECT_EQ (ear.begun.size(), 1u) << "nothing reached the host";

    // Home takes it to the bottom: the focus is back on the knob.
    keysOnScreen ({ XK_Home });
    EXPECT_EQ (time->getCurrentValueAsText(), "10 ms");

    // A right click on a knob shows its menu inside the window. The framework's
    // VST3 hosting offers a host menu with no items of its own, so the menu
    // holds the knob's two items only: "Type a value..." first, the default
    // under it.
    // (The menu opens right of and below the click; the click also moves the
    // focus to that knob, and the mouse hides the ring of the other.)
    const juce::Rectangle<int> below (252, 196, 860 - 252, 530 - 196);
    const auto beforeMenu = screen().getClippedImage (below);
    rightClickOnScreen (origin + below.getPosition());
    const auto withMenu = screen();
    const auto menu = changedArea (beforeMenu, withMenu.getClippedImage (below));
    ASSERT_FALSE (menu.isEmpty()) << "no menu showed";
    EXPECT_LT (menu.getHeight(), 70) << menu.toString();

    const auto picture = pluginDir.getChildFile ("host-window-VST3-knob-menu.png");
    picture.deleteFile();
    juce::FileOutputStream stream (picture);
    juce::PNGImageFormat().writeImageToStream (withMenu, stream);

    clickOnScreen (origin + juce::Point<int> (252 + 30, 196 + 12));
    typeOnScreen ("55");
    keysOnScreen ({ XK_Return });
    EXPECT_EQ (feedback->getCurrentValueAsText(), "55%");

    time->removeListener (&ear);
    feedback->removeListener (&ear);
}
