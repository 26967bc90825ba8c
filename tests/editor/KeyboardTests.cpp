// The window from the keyboard: the keys of each kind of control, Tab's
// round, the field for exact values, the knobs' menu with the host's items,
// and the focus ring that only a key brings out.

#include "EditorAccess.h"
#include "EditorTestSupport.h"

#include "KasmoEchoEditor.h"
#include "KasmoEchoProcessor.h"

#include <gtest/gtest.h>

#include <map>

namespace juce
{
// The framework's own step of its message loop on Linux: dispatches one
// pending message and returns.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using Key = juce::KeyPress;

const Key shiftUp (Key::upKey, juce::ModifierKeys::shiftModifier, 0);
const Key shiftDown (Key::downKey, juce::ModifierKeys::shiftModifier, 0);
const Key controlUp (Key::upKey, juce::ModifierKeys::ctrlModifier, 0);
const Key space (Key::spaceKey);
const Key enter (Key::returnKey);
const Key escape (Key::escapeKey);

/** Every gesture and change the host hears. */
struct HostEar : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changes.push_back (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins.push_back (index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ends.push_back (index); }

    void clear()
    {
        changes.clear();
        begins.clear();
        ends.clear();
    }

    std::vector<int> changes, begins, ends;
};

struct KeyboardFixture : public ::testing::Test
{
    KeyboardFixture()
    {
        editor.reset (dynamic_cast<KasmoEchoEditor*> (processor.createEditor()));
        processor.addListener (&ear);
    }

    ~KeyboardFixture() override
    {
        processor.removeListener (&ear);
        juce::PopupMenu::dismissAllActiveMenus();
    }

    EditorAccess access() { return EditorAccess (*editor); }

    juce::RangedAudioParameter& param (const juce::String& id) { return *processor.apvts.getParameter (id); }
    float value (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }

    void set (const juce::String& id, float natural)
    {
        param (id).setValueNotifyingHost (param (id).convertTo0to1 (natural));
        editor->getView().timerCallback();
        ear.clear();
    }

    /** A key on a control as the window's peer delivers it: the control's key
        listeners first, then the control itself. */
    bool press (juce::Component& control, const Key& key)
    {
        return static_cast<juce::KeyListener&> (access().keyboardFocus()).keyPressed (key, &control) || control.keyPressed (key);
    }

    static void pump()
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

    KasmoEchoProcessor processor;
    std::unique_ptr<KasmoEchoEditor> editor;
    HostEar ear;
};

/** True when a window can be put on an X server. X errors are then ignored,
    as hosts ignore them: a bare server has no window manager, and the
    framework asks for the hints of one. */
bool hasDisplay()
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return false;

    using Handler = int (*) (void*, void*);
    static juce::DynamicLibrary x11 ("libX11.so.6");

    if (auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (x11.getFunction ("XSetErrorHandler")))
        setHandler ([] (void*, void*) { return 0; });

    return true;
}
} // namespace

TEST_F (KeyboardFixture, KeysOnEveryKindOfControl)
{
    ASSERT_NE (editor, nullptr);
    auto a = access();

    struct Case
    {
        const char* control; // a knob's parameter, "character" for the switch, or a toggle's parameter
        float from;          // in natural units
        Key key;
        float to;
    };

    // Feedback runs from 0 to 1.1: 1 % of its travel is 0.011.
    const Case cases[] = {
        { "feedback", 0.55f, Key (Key::upKey), 0.561f },
        { "feedback", 0.55f, Key (Key::rightKey), 0.561f },
        { "feedback", 0.55f, Key (Key::downKey), 0.539f },
        { "feedback", 0.55f, Key (Key::leftKey), 0.539f },
        { "feedback", 0.55f, shiftUp, 0.5511f },
        { "feedback", 0.55f, shiftDown, 0.5489f },
        { "feedback", 0.55f, Key (Key::pageUpKey), 0.66f },
        { "feedback", 0.55f, Key (Key::pageDownKey), 0.44f },
        { "feedback", 0.55f, Key (Key::homeKey), 0.0f },
        { "feedback", 0.55f, Key (Key::endKey), 1.1f },
        { "feedback", 1.1f, Key (Key::upKey), 1.1f }, // held at the ends
        { "feedback", 0.0f, Key (Key::pageDownKey), 0.0f },
        { "feedback", 0.9f, Key (Key::deleteKey), 0.4f },
        { "feedback", 0.9f, Key (Key::backspaceKey), 0.4f },
        // Time is skewed: steps are in the knob's travel, 400 ms at its middle.
        { "time", 400.0f, Key (Key::homeKey), 10.0f },
        { "time", 400.0f, Key (Key::endKey), 2000.0f },
        { "time", 1200.0f, Key (Key::deleteKey), 375.0f },
        // The divisions: one per arrow, three per page (the same kind of note, twice as long).
        { "division", 6.0f, Key (Key::upKey), 7.0f },
        { "division", 6.0f, shiftDown, 5.0f },
        { "division", 5.0f, Key (Key::pageUpKey), 8.0f },
        { "division", 12.0f, Key (Key::pageUpKey), 13.0f },
        { "division", 1.0f, Key (Key::pageDownKey), 0.0f },
        { "division", 13.0f, Key (Key::homeKey), 0.0f },
        { "division", 0.0f, Key (Key::endKey), 13.0f },
        { "division", 13.0f, Key (Key::deleteKey), 6.0f },
        // The character switch.
        { "character", 1.0f, Key (Key::rightKey), 2.0f },
        { "character", 1.0f, Key (Key::upKey), 2.0f },
        { "character", 1.0f, Key (Key::leftKey), 0.0f },
        { "character", 3.0f, Key (Key::rightKey), 3.0f },
        { "character", 2.0f, Key (Key::homeKey), 0.0f },
        { "character", 0.0f, Key (Key::endKey), 3.0f },
        { "character", 2.0f, space, 3.0f },
        { "character", 3.0f, enter, 0.0f }, // steps round, as a click on its middle does
        { "character", 2.0f, Key (Key::backspaceKey), 0.0f },
        // The toggles.
        { "sync", 0.0f, space, 1.0f },
        { "sync", 1.0f, enter, 0.0f },
        { "pingpong", 0.0f, enter, 1.0f },
        { "pingpong", 1.0f, space, 0.0f },
    };

    const std::map<juce::String, juce::Component*> controls {
        { "feedback", &a.knob (2) }, { "time", &a.timeKnob() }, { "division", &a.divisionKnob() }, { "character", &a.characterSwitch() }, { "sync", &a.syncButton() }, { "pingpong", &a.pingPongButton() }
    };
    const auto controlFor = [&controls] (const juce::String& id) -> juce::Component& { return *controls.at (id); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.control) + " from " + juce::String (c.from) + ", " + c.key.getTextDescription());
        set (c.control, c.from);
        EXPECT_TRUE (press (controlFor (c.control), c.key));
        pump(); // a button's click comes as a message

        const auto index = param (c.control).getParameterIndex();
        EXPECT_NEAR (value (c.control), c.to, 1.0e-4f * std::max (1.0f, c.to));

        // Each change reaches the host inside one gesture, as a drag's does.
        if (c.from != c.to)
        {
            EXPECT_EQ (ear.begins, std::vector<int> { index });
            EXPECT_EQ (ear.ends, std::vector<int> { index });
            EXPECT_FALSE (ear.changes.empty());
        }
    }

    // Keys with Ctrl or Alt are not the knob's: they go on to the host.
    set ("feedback", 0.55f);
    EXPECT_FALSE (press (a.knob (2), controlUp));
    EXPECT_FLOAT_EQ (value ("feedback"), 0.55f);
    EXPECT_TRUE (ear.begins.empty());
}

TEST_F (KeyboardFixture, TabGoesRoundEveryControlInReadingOrder)
{
    ASSERT_NE (editor, nullptr);
    auto a = access();
    auto& view = editor->getView();
    auto& bar = a.presetBar();

    const auto round = [&] (juce::Component& first) {
        std::vector<juce::Component*> order { &first };
        const auto traverser = first.createKeyboardFocusTraverser();

        while (auto* next = traverser->getNextComponent (order.back()))
            order.push_back (next);

        return order;
    };

    std::vector<juce::Component*> expected { &a.timeKnob(), &a.knob (2), &a.knob (3), &a.knob (4), &a.characterSwitch(),
                                             &a.knob (5), &a.knob (6), &a.knob (7), &a.knob (8), &a.knob (9),
                                             &a.syncButton(), &a.pingPongButton() };

    for (auto* child : bar.getChildren())
        expected.push_back (child);

    ASSERT_EQ (bar.getNumChildComponents(), 3);
    EXPECT_LT (bar.getChildComponent (0)->getX(), bar.getChildComponent (1)->getX());
    EXPECT_LT (bar.getChildComponent (1)->getX(), bar.getChildComponent (2)->getX());

    // From the background, Tab goes to the first control and Shift-Tab to the last.
    const auto all = view.createKeyboardFocusTraverser()->getAllComponents (&view);
    EXPECT_EQ (all, expected);
    EXPECT_EQ (round (*expected.front()), expected);

    const auto traverser = view.createKeyboardFocusTraverser();
    for (size_t i = expected.size() - 1; i > 0; --i)
        EXPECT_EQ (traverser->getPreviousComponent (expected[i]), expected[i - 1]);

    // With Sync on, the division knob takes the time knob's turn.
    set ("sync", 1.0f);
    expected.front() = &a.divisionKnob();
    EXPECT_EQ (view.createKeyboardFocusTraverser()->getAllComponents (&view), expected);

    // A dialog over the window keeps Tab among its own controls.
    bar.askSaveAs();
    auto* dialog = bar.getDialog();
    ASSERT_NE (dialog, nullptr);
    const auto inDialog = dialog->createKeyboardFocusTraverser()->getAllComponents (dialog);
    EXPECT_GE (inDialog.size(), 3u);
    for (auto* control : inDialog)
        EXPECT_TRUE (dialog->isParentOf (control));
    EXPECT_EQ (dialog->createKeyboardFocusTraverser()->getNextComponent (inDialog.back()), nullptr) << "round again, not out";
    dialog->dismiss();

    if (! hasDisplay())
        GTEST_SKIP() << "the keys themselves need a window on an X server (run under xvfb-run)";

    // The keys as a window gets them, from the background and round again.
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    view.grabKeyboardFocus();

    for (size_t lap = 0; lap < 2 * expected.size(); ++lap)
    {
        peer->handleKeyPress (Key (Key::tabKey));
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), expected[lap % expected.size()]) << lap;
    }

    // Shift-Tab goes back, round from the first to the last, and from the background to the last.
    const Key shiftTab (Key::tabKey, juce::ModifierKeys::shiftModifier, 0);
    peer->handleKeyPress (shiftTab);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), expected[expected.size() - 2]);
    expected.front()->grabKeyboardFocus();
    peer->handleKeyPress (shiftTab);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), expected.back());
    view.grabKeyboardFocus();
    peer->handleKeyPress (shiftTab);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), expected.back());
    editor->removeFromDesktop();
}

TEST_F (KeyboardFixture, TheFieldTakesWhatAHostsTextEntryTakes)
{
    ASSERT_NE (editor, nullptr);
    auto a = access();

    struct Case
    {
        Knob& knob;
        const char* id;
        const char* typed;
        float value;
    };

    const Case cases[] = {
        { a.timeKnob(), "time", "1.5 s", 1500.0f },
        { a.timeKnob(), "time", "1500 ms", 1500.0f },
        { a.timeKnob(), "time", "640", 640.0f },
        { a.divisionKnob(), "division", "1/4t", 7.0f },
        { a.knob (2), "feedback", "55%", 0.55f },
        { a.knob (4), "mix", "12", 0.12f },
        { a.knob (9), "output", "-3.5 dB", -3.5f },
        { a.knob (6), "tone", "6.5k", 6500.0f },
        { a.knob (7), "lowcut", "250 Hz", 250.0f },
        { a.knob (5), "drive", "Off", 0.0f },
    };

    set ("drive", 0.5f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " \"" + c.typed + "\"");
        ear.clear();

        // Return opens the field with the read-out in it, all selected.
        ASSERT_TRUE (press (c.knob, enter));
        ASSERT_TRUE (c.knob.isFieldOpen());
        auto& field = c.knob.getField();
        EXPECT_EQ (field.getText(), c.knob.getValueText());
        EXPECT_EQ (field.getHighlightedRegion().getLength(), field.getTotalNumChars());

        field.setText (c.typed);
        EXPECT_TRUE (field.keyPressed (enter));
        pump(); // the field's Return comes as a message

        EXPECT_FALSE (c.knob.isFieldOpen());
        EXPECT_NEAR (value (c.id), c.value, 1.0e-3f * std::max (1.0f, std::abs (c.value)));
        EXPECT_EQ (ear.begins, std::vector<int> { param (c.id).getParameterIndex() });
        EXPECT_EQ (ear.ends, ear.begins);
        EXPECT_EQ (c.knob.getValueText(), param (c.id).getCurrentValueAsText());
    }

    // "Type a value…" in the menu opens the same field.
    auto menu = a.knob (3).createMenu();
    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, juce::String::fromUTF8 ("Type a value\xe2\x80\xa6"));
    items.getItem().action();
    EXPECT_TRUE (a.knob (3).isFieldOpen());
}

TEST_F (KeyboardFixture, TextThatCannotBeReadKeepsTheValueAndEscapeLeavesIt)
{
    ASSERT_NE (editor, nullptr);
    auto& time = access().timeKnob();
    auto& field = time.getField();
    set ("time", 375.0f);

    for (const auto* typed : { "abc", "", "ms", "nan" })
    {
        SCOPED_TRACE (typed);
        press (time, enter);
        field.setText (typed);
        field.keyPressed (enter);
        pump();

        // The value stays, and the field stays open saying why.
        EXPECT_NEAR (value ("time"), 375.0f, 0.01f);
        EXPECT_TRUE (ear.begins.empty() && ear.changes.empty());
        EXPECT_TRUE (time.isFieldOpen());
        EXPECT_TRUE (field.getText().isEmpty());
        EXPECT_EQ (field.getProblem(), *typed != 0 ? juce::String ("Cannot read ") + juce::String (typed).quoted() : "Type a value");

        // Escape closes it and changes nothing.
        field.keyPressed (escape);
        pump();
        EXPECT_FALSE (time.isFieldOpen());
    }

    // Typing again clears the complaint.
    press (time, enter);
    field.setText ("x");
    field.keyPressed (enter);
    pump();
    EXPECT_TRUE (field.getProblem().isNotEmpty());
    field.insertTextAtCaret ("1");
    pump();
    EXPECT_TRUE (field.getProblem().isEmpty());
    field.keyPressed (escape);
    pump();

    press (time, enter);
    field.setText ("1.5 s");
    field.keyPressed (escape);
    pump();
    EXPECT_FALSE (time.isFieldOpen());
    EXPECT_NEAR (value ("time"), 375.0f, 0.01f);
    EXPECT_EQ (time.getValueText(), "375 ms");
    EXPECT_TRUE (ear.changes.empty());
}

TEST_F (KeyboardFixture, AKnobsMenuHoldsTheHostsItemsWhereTheHostOffersThem)
{
    ASSERT_NE (editor, nullptr);
    auto& time = access().timeKnob();

    const auto texts = [] (const juce::PopupMenu& menu) {
        juce::StringArray all;
        for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
            all.add (items.getItem().isSeparator ? "-" : items.getItem().text);
        return all;
    };

    const juce::StringArray own { juce::String::fromUTF8 ("Type a value\xe2\x80\xa6"), "Default: 375 ms" };
    EXPECT_EQ (texts (time.createMenu()), own) << "no host context: the knob's own items";

    struct HostMenu : public juce::HostProvidedContextMenu
    {
        explicit HostMenu (juce::StringArray names, std::vector<juce::String>& chosenLog) : items (std::move (names)), chosen (chosenLog) {}

        juce::PopupMenu getEquivalentPopupMenu() const override
        {
            juce::PopupMenu menu;
            for (const auto& item : items)
                menu.addItem (item, [&log = chosen, item] { log.push_back (item); });
            return menu;
        }

        void showNativeMenu (juce::Point<int>) const override {}

        juce::StringArray items;
        std::vector<juce::String>& chosen;
    };

    struct Host : public juce::AudioProcessorEditorHostContext
    {
        std::unique_ptr<juce::HostProvidedContextMenu> getContextMenuForParameter (const juce::AudioProcessorParameter* parameter) const override
        {
            asked.push_back (parameter);
            return std::make_unique<HostMenu> (items, chosen);
        }

        juce::StringArray items;
        mutable std::vector<const juce::AudioProcessorParameter*> asked;
        mutable std::vector<juce::String> chosen;
    } host;

    // What the framework's own VST3 hosting offers: a menu with no items.
    editor->setHostContext (&host);
    EXPECT_EQ (texts (time.createMenu()), own);
    EXPECT_EQ (host.asked, std::vector<const juce::AudioProcessorParameter*> { &param ("time") });

    // A host with items of its own: after the knob's, and they do the host's work.
    host.items = { "Automate \"Time\"", "MIDI Learn" };
    const auto menu = time.createMenu();
    EXPECT_EQ (texts (menu), juce::StringArray (own[0], own[1], "-", "Automate \"Time\"", "MIDI Learn"));

    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
        if (items.getItem().text == "MIDI Learn")
            items.getItem().action();

    EXPECT_EQ (host.chosen, std::vector<juce::String> { "MIDI Learn" });
    EXPECT_NEAR (value ("time"), 375.0f, 0.01f);
    editor->setHostContext (nullptr);

    // "Default" sets the default in one gesture.
    set ("time", 900.0f);
    const auto withDefault = time.createMenu();
    for (juce::PopupMenu::MenuItemIterator items (withDefault); items.next();)
        if (items.getItem().text == "Default: 375 ms")
            items.getItem().action();

    EXPECT_NEAR (value ("time"), 375.0f, 0.01f);
    EXPECT_EQ (ear.begins.size(), 1u);
    EXPECT_EQ (ear.ends.size(), 1u);
}

TEST_F (KeyboardFixture, ARightClickOnAKnobAsksForItsMenuAndNeverTurnsIt)
{
    ASSERT_NE (editor, nullptr);
    auto& slider = access().knob (2).slider;
    set ("feedback", 0.4f);

    // The menu itself needs a screen to show on; here the request is counted.
    int menus = 0;
    slider.onMenu = [&menus] { ++menus; };

    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    const auto rightAt = [&] (juce::Point<float> p) {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p,
                                 juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &slider, &slider, now, centre, now, 1, p != centre);
    };

    slider.mouseDown (rightAt (centre));
    slider.mouseDrag (rightAt (centre - juce::Point<float> (0.0f, 100.0f)));
    slider.mouseUp (rightAt (centre - juce::Point<float> (0.0f, 100.0f)));

    EXPECT_FLOAT_EQ (value ("feedback"), 0.4f);
    EXPECT_TRUE (ear.begins.empty());
    EXPECT_EQ (menus, 1);

    // A left drag still turns it.
    const auto leftAt = [&] (juce::Point<float> p) { return editortest::mouseAt (slider, p, centre); };
    slider.mouseDown (leftAt (centre));
    slider.mouseDrag (leftAt (centre - juce::Point<float> (0.0f, 100.0f)));
    slider.mouseUp (leftAt (centre - juce::Point<float> (0.0f, 100.0f)));
    EXPECT_GT (value ("feedback"), 0.6f);
    EXPECT_EQ (menus, 1);
}

TEST_F (KeyboardFixture, TheFocusRingShowsOnlyAfterAKey)
{
    ASSERT_NE (editor, nullptr);

    if (! hasDisplay())
        GTEST_SKIP() << "keyboard focus needs a window on an X server (run under xvfb-run)";

    auto a = access();
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);

    const auto picture = [this] { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); };
    const auto click = [peer] (juce::Point<int> at) {
        const auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(),
                                juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, time);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), juce::ModifierKeys(), 0.0f, 0.0f, time + 10);
    };

    const auto untouched = picture();

    // A click gives the knob the focus and draws nothing new.
    auto& feedback = a.knob (2);
    click (feedback.getBounds().getCentre().withY (feedback.getY() + feedback.slider.getBounds().getCentreY()));
    ASSERT_TRUE (feedback.hasKeyboardFocus (false));
    EXPECT_TRUE (editortest::samePixels (picture(), untouched));

    // Tab: the ring shows on the next knob, and nowhere else.
    peer->handleKeyPress (Key (Key::tabKey));
    auto& warmth = a.knob (3);
    ASSERT_TRUE (warmth.hasKeyboardFocus (false));
    const auto ringed = picture();
    EXPECT_FALSE (editortest::samePixels (ringed, untouched));

    for (int y = 0; y < ringed.getHeight(); y += 2)
        for (int x = 0; x < ringed.getWidth(); x += 2)
            if (! warmth.getBounds().contains (x, y) && ringed.getPixelAt (x, y) != untouched.getPixelAt (x, y))
                FAIL() << "changed outside the focused knob at " << x << ", " << y;

    // The buttons draw it too, and a click on the background takes it away.
    a.syncButton().grabKeyboardFocus();
    const auto onButton = picture();
    EXPECT_FALSE (editortest::samePixels (onButton.getClippedImage (a.syncButton().getBounds()),
                                          untouched.getClippedImage (a.syncButton().getBounds())));

    click ({ 300, 70 });
    EXPECT_TRUE (editortest::samePixels (picture(), untouched));
    editor->removeFromDesktop();
}
