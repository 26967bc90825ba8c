/*
 * Ties one plug-in parameter to a rotary slider, a name, a value text and a text field for exact
 * entry. Drags go through the slider attachment; keys, menu and typed values meet in
 * setNormalised, which writes to the parameter, and the attachment then moves the slider. Either
 * way the slider's onValueChange rebuilds the read-out, so the text follows the slider. Layout
 * also starts from the slider: name, read-out, focus ring and field are placed from its bounds, so
 * it must be positioned first. An unbound knob has a null param, which has to be checked before
 * use.
 */
#include "Knob.h"

#include "KasmoLookAndFeel.h"
#include "KeyboardFocus.h"
#include "TypedValue.h"

#include "zavrin/Look.h"

namespace
{
constexpr float largeRadius = 33.0f;
constexpr float smallRadius = 21.0f;
constexpr float largeTextSize = 10.5f;
constexpr float smallTextSize = 9.5f;
// Heights kept free above and below the slider. They decide only where the slider's centre lies;
// the texts are then placed from that centre, not from the strips.
constexpr int largeNameStrip = 20;
constexpr int smallNameStrip = 17;
constexpr int largeValueStrip = 18;
constexpr int smallValueStrip = 16;

// The slider square leaves room for the value arc outside the body.
constexpr float boundsPerRadius = 1.42f;
// Both scales multiply the text size: on a large knob the name is 1.14 * 10.5 = 11.97 and the
// read-out 1.12 * 10.5 = 11.76. The field uses the read-out's product too, so its letters match
// the text it covers.
constexpr float nameScale = 1.14f;
constexpr float valueScale = 1.12f;
constexpr float nameTracking = 0.056f;
constexpr float nameGap = 8.0f;
constexpr float valueGap = 15.0f;

// JUCE measures rotary angles clockwise from twelve o'clock. 1.2 pi is 216 degrees, at the lower
// left; 2.8 pi is 504 degrees, 144 past a full turn, at the lower right. The sweep is 288 degrees
// and its middle, 2 pi, points straight up.
constexpr double rotaryStart = 1.2 * juce::MathConstants<double>::pi;
constexpr double rotaryEnd = 2.8 * juce::MathConstants<double>::pi;
constexpr int dragPixelsForFullRange = 220;
constexpr int readOutMaximumLength = 32;
constexpr int popupHoverTimeoutMs = 2000;

constexpr juce::uint32 nameColour = KasmoLookAndFeel::offWhite;
constexpr juce::uint32 valueColour = KasmoLookAndFeel::withAlpha (KasmoLookAndFeel::offWhite, 0xe0);

// Keyboard steps, in knob travel: an arrow moves 1 %, with Shift 0.1 %, a
// page 10 %. A knob of a few choices moves one choice per arrow and three
// per page: for the note divisions, from the triplets up, the same kind of
// note twice as long.
constexpr float arrowStep = 0.01f;
constexpr float fineStep = 0.001f;
constexpr float pageStep = 0.1f;
constexpr int choicesPerPage = 3;

// The focus ring: around name, knob and read-out.
constexpr juce::uint32 ringColour = KasmoLookAndFeel::withAlpha (KasmoLookAndFeel::amber, 0xb0);
constexpr float ringMargin = 12.0f;
constexpr float ringAboveName = 5.0f;
constexpr float ringBelowValue = 6.0f;
constexpr float ringCorner = 8.0f;
constexpr float ringThickness = 1.2f;

// The field for an exact value, over the read-out.
constexpr int largeFieldWidth = 110;
constexpr int smallFieldWidth = 104;
constexpr float fieldHeightPerTextSize = 1.75f;
constexpr int unreadableEchoLength = 8;
constexpr float problemSqueeze = 0.7f;
constexpr juce::uint32 fieldFill = KasmoLookAndFeel::backgroundBottom;
constexpr juce::uint32 problemColour = KasmoLookAndFeel::rosyRed;

// Decoded explicitly because juce::String's plain char constructor expects ASCII, and the ellipsis
// is three bytes of UTF-8.
const juce::String typeValueItem = juce::String::fromUTF8 ("Type a value\xe2\x80\xa6");
} // namespace

Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
            const juce::String& name, bool isLarge)
    : param (state.getParameter (parameterId)),
      large (isLarge)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The final argument stops the knob at its ends, so that a drag past the maximum does not wrap
    // round to the minimum.
    slider.setRotaryParameters (static_cast<float> (rotaryStart), static_cast<float> (rotaryEnd), true);
    slider.setMouseDragSensitivity (dragPixelsForFullRange);
    // Without velocity mode only the distance dragged counts: 220 pixels cover the full travel, so
    // 22 pixels make a tenth of it, however fast the mouse moves.
    slider.setVelocityBasedMode (false);

    // The slider works in the parameter's own units while the default is stored normalised, hence
    // the conversion. A single click with Alt resets the knob as a double click does.
    if (param != nullptr)
        slider.setDoubleClickReturnValue (true, static_cast<double> (param->convertFrom0to1 (param->getDefaultValue())),
                                          juce::ModifierKeys::altModifier);

    slider.setPopupDisplayEnabled (false, false, nullptr, popupHoverTimeoutMs);
    slider.onMenu = [this] { showMenu(); };
    addAndMakeVisible (slider);

    // The knob, not its slider, holds the focus (a click on the slider passes
    // it up); an unbound knob takes no turn.
    setWantsKeyboardFocus (param != nullptr);
    slider.setWantsKeyboardFocus (false);

    radius = large ? largeRadius : smallRadius;
    label = name.toUpperCase();

    if (param != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterId, slider);

    // Installed after the attachment, so that its first update does not call it.
    slider.onValueChange = [this] { updateValueText(); };
    // The attachment has already given the slider its value, but before the callback existed, so
    // the first read-out has to be built by hand.
    updateValueText();

    field.setJustification (juce::Justification::centred);
    field.setSelectAllWhenFocused (true);
    field.setIndents (2, 1);
    field.setColour (juce::TextEditor::backgroundColourId, juce::Colour (fieldFill));
    field.setColour (juce::TextEditor::textColourId, juce::Colour (KasmoLookAndFeel::lightText));
    field.setColour (juce::TextEditor::outlineColourId, juce::Colour (ringColour));
    field.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (KasmoLookAndFeel::amber));
    field.setColour (juce::TextEditor::highlightColourId, juce::Colour (KasmoLookAndFeel::withAlpha (KasmoLookAndFeel::amber, 0x59)));
    field.setColour (juce::CaretComponent::caretColourId, juce::Colour (KasmoLookAndFeel::amber));
    field.onReturnKey = [this] { applyField(); };
    field.onEscapeKey = [this] { cancelField(); };
    // The focus has already gone elsewhere, so the field closes without pulling it back, and
    // whatever was typed is dropped.
    field.onFocusLost = [this] { closeField (false); };
    field.onTextChange = [this] { field.setProblem ({}); };
    addChildComponent (field);
}

// Members are destroyed in reverse order of declaration, so the attachment goes before the slider
// it listens to. Keep the slider declared above the attachment.
Knob::~Knob() = default;

void Knob::updateValueText()
{
    // The text is made from the slider's value, not the parameter's, so it matches the position on
    // screen. A parameter's text function may ignore the length it is given, so the cut to 32
    // characters is made here as well. Unbound, the text stays empty.
    if (param != nullptr)
        valueText = param->getText (param->convertTo0to1 (static_cast<float> (slider.getValue())), readOutMaximumLength)
                        .substring (0, readOutMaximumLength);

    repaint();
}

void Knob::resized()
{
    const auto h = getHeight();
    // The strips give way when the component is too low for them: neither can exceed the height
    // that is left, so the space between them never becomes negative.
    const auto top = juce::jmin (h, large ? largeNameStrip : smallNameStrip);
    const auto bottom = juce::jmin (h - top, large ? largeValueStrip : smallValueStrip);
    // The square depends on the radius alone, not on the component's size. Large: 1.42 * 33 =
    // 46.86, rounded up to 47, doubled plus 2 gives 96 pixels. Small: 29.82 becomes 30 and gives
    // 62.
    const auto side = 2.0f * std::ceil (boundsPerRadius * radius) + 2.0f;

    const auto cx = static_cast<float> (getWidth()) * 0.5f;
    const auto cy = static_cast<float> (top) + static_cast<float> (h - top - bottom) * 0.5f;

    slider.setBounds (juce::roundToInt (cx - side * 0.5f), juce::roundToInt (cy - side * 0.5f),
                      juce::roundToInt (side), juce::roundToInt (side));
    // Must follow the slider's setBounds, because fieldArea measures from the slider's new
    // position.
    field.setBounds (fieldArea());
}

// Baseline of the read-out, shared by the field and the focus ring. It has to stay equal to the
// position paint uses for the value text; for a large knob that is 46.86 + 15 = 61.86 below the
// centre.
float Knob::valueBaseline() const
{
    return slider.getBounds().toFloat().getCentreY() + boundsPerRadius * radius + valueGap;
}

juce::Rectangle<int> Knob::fieldArea() const
{
    const auto size = valueScale * (large ? largeTextSize : smallTextSize);
    // A large knob gives 1.75 * 11.76 = 20.58, rounded up to 21 pixels; a small one gives 18.62,
    // so 19.
    const auto height = std::ceil (fieldHeightPerTextSize * size);
    const auto width = static_cast<float> (large ? largeFieldWidth : smallFieldWidth);

    // Centred on the read-out's letters, which sit about a third of the text size above its baseline.
    return juce::Rectangle<float> (width, height)
        .withCentre ({ slider.getBounds().toFloat().getCentreX(), valueBaseline() - 0.35f * size })
        .toNearestInt();
}

void Knob::paint (juce::Graphics& g)
{
    using namespace zavrin::look;

    const auto s = large ? largeTextSize : smallTextSize;
    const auto centre = slider.getBounds().toFloat().getCentre();

    g.setColour (juce::Colour (nameColour));
    drawTextAt (g, label, font (nameScale * s, Weight::Medium, nameTracking),
                centre.x, centre.y - boundsPerRadius * radius - nameGap, juce::Justification::horizontallyCentred);

    g.setColour (juce::Colour (valueColour));
    drawTextAt (g, valueText, font (valueScale * s, Weight::Regular, 0.0f),
                centre.x, centre.y + boundsPerRadius * radius + valueGap, juce::Justification::horizontallyCentred);

    if (KeyboardFocus::showsRing (*this))
    {
        // On a large knob the ring reaches 48 + 12 = 60 pixels to each side of the centre. Its top
        // is found by going up from the name's baseline by one text size and a margin.
        const auto halfWidth = slider.getBounds().toFloat().getWidth() * 0.5f + ringMargin;
        const auto top = centre.y - boundsPerRadius * radius - nameGap - nameScale * s - ringAboveName;
        const auto bottom = valueBaseline() + ringBelowValue;
        g.setColour (juce::Colour (ringColour));
        g.drawRoundedRectangle (juce::Rectangle<float>::leftTopRightBottom (centre.x - halfWidth, top, centre.x + halfWidth, bottom),
                                ringCorner, ringThickness);
    }
}

// Gaining or losing the focus changes only the ring, which paint decides on, so a repaint is
// enough.
void Knob::focusGained (FocusChangeType)
{
    repaint();
}

void Knob::focusLost (FocusChangeType)
{
    repaint();
}

// Takes a value from 0 to 1 and limits anything outside. The begin and end calls must stay paired
// around the change, since hosts use them to record it as one edit.
void Knob::setNormalised (float value)
{
    if (param == nullptr)
        return;

    param->beginChangeGesture();
    param->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
    param->endChangeGesture();
}

// Dereferences param without a check, so callers must have ruled out an unbound knob.
float Knob::stepped (int direction, float continuousStep, int discreteSteps) const
{
    const auto current = param->getValue();

    // A parameter with a single step is left to the continuous branch, as last would be 0 and the
    // division below would fail.
    if (param->isDiscrete() && param->getNumSteps() > 1)
    {
        const auto last = param->getNumSteps() - 1;
        // Works on the index of the choice, so repeated steps land exactly on choices. With five
        // choices last is 4: from 0.5 the index is 2, an arrow up gives 3 / 4 = 0.75, and a page
        // up gives 5, limited to 4, so 1.0.
        const auto index = juce::roundToInt (current * static_cast<float> (last));
        return static_cast<float> (juce::jlimit (0, last, index + direction * discreteSteps)) / static_cast<float> (last);
    }

    return juce::jlimit (0.0f, 1.0f, current + static_cast<float> (direction) * continuousStep);
}

bool Knob::keyPressed (const juce::KeyPress& key)
{
    if (param == nullptr)
        return false;

    const auto code = key.getKeyCode();
    const auto mods = key.getModifiers();

    // Shift alone makes an arrow fine; any other modifier leaves the key to the host.
    if (mods.isCommandDown() || mods.isAltDown() || mods.isCtrlDown())
        return false;

    const auto fine = mods.isShiftDown();
    // Shift changes the continuous step only. A parameter of a few choices moves one choice either
    // way.
    const auto arrow = [&] (int direction) { setNormalised (stepped (direction, fine ? fineStep : arrowStep, 1)); };

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        arrow (1);
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        arrow (-1);
    else if (code == juce::KeyPress::pageUpKey)
        setNormalised (stepped (1, pageStep, choicesPerPage));
    else if (code == juce::KeyPress::pageDownKey)
        setNormalised (stepped (-1, pageStep, choicesPerPage));
    else if (code == juce::KeyPress::homeKey)
        setNormalised (0.0f);
    else if (code == juce::KeyPress::endKey)
        setNormalised (1.0f);
    else if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        setNormalised (param->getDefaultValue());
    else if (code == juce::KeyPress::returnKey && ! fine)
        openField();
    else
        return false;

    // A key that was handled counts as used even when the value was already at its end, so it does
    // not travel on to the parent.
    return true;
}

// Catches right clicks beside the slider, on the name or read-out; those on the slider arrive
// through its onMenu.
void Knob::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
        showMenu();
}

juce::PopupMenu Knob::createMenu()
{
    juce::PopupMenu menu;

    if (param == nullptr)
        return menu;

    // The menu is answered later, when the knob may be gone, so the action holds a SafePointer,
    // which turns null with the component.
    menu.addItem (typeValueItem, [safe = SafePointer<Knob> (this)] {
        if (safe != nullptr)
            safe->openField();
    });

    const auto defaultValue = param->getDefaultValue();
    menu.addItem ("Default: " + param->getText (defaultValue, 0), true, param->getValue() == defaultValue,
                  [safe = SafePointer<Knob> (this), defaultValue] {
                      if (safe != nullptr)
                          safe->setNormalised (defaultValue);
                  });

    // The host's own items for this parameter (automation, MIDI learn and the
    // like), where its plug-in interface offers them.
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
    {
        if (auto* host = editor->getHostContext())
        {
            if (const auto hostMenu = host->getContextMenuForParameter (param))
            {
                const auto hostItems = hostMenu->getEquivalentPopupMenu();

                // An empty host menu adds nothing, not even the separator.
                if (hostItems.getNumItems() > 0)
                {
                    menu.addSeparator();

                    for (juce::PopupMenu::MenuItemIterator items (hostItems); items.next();)
                        menu.addItem (items.getItem());
                }
            }
        }
    }

    return menu;
}

void Knob::showMenu()
{
    // Without an editor around it the menu opens at the slider; inside one, the mouse position set
    // below takes over.
    auto options = juce::PopupMenu::Options().withTargetComponent (&slider);

    // Inside the window, at its scale, as the window's other menus.
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        options = options.withParentComponent (editor).withMousePosition();

    createMenu().showMenuAsync (options);
}

void Knob::openField()
{
    if (param == nullptr)
        return;

    field.setProblem ({});
    // Set before the text, because a TextEditor's font applies only to text added afterwards.
    field.setFont (zavrin::look::font (valueScale * (large ? largeTextSize : smallTextSize), zavrin::look::Weight::Regular, 0.0f));
    field.setText (valueText, false);
    field.setVisible (true);
    field.selectAll();

    // A component can take the focus only while it is on screen, so the field may also be opened
    // unfocused.
    if (isShowing())
        field.grabKeyboardFocus();
}

bool Knob::applyField()
{
    if (param == nullptr || ! isFieldOpen())
        return false;

    const auto typed = field.getText();

    // The value read is already normalised, as it goes straight to setNormalised.
    if (const auto value = TypedValue::read (*param, typed))
    {
        setNormalised (*value);
        closeField (true);
        return true;
    }

    // The value stays; the field says why and waits for another try.
    auto echo = typed.trim();
    // Cuts long input to eight characters, the ellipsis included: "1234567890" is echoed as
    // "1234567…".
    if (echo.length() > unreadableEchoLength)
        echo = echo.substring (0, unreadableEchoLength - 1) + juce::String::charToString (0x2026);

    // The field paints its problem only while it is empty, so the typed text has to go; the echo
    // was taken before.
    field.clear();
    field.setProblem (echo.isEmpty() ? juce::String ("Type a value") : "Cannot read " + echo.quoted());
    return false;
}

void Knob::cancelField()
{
    closeField (true);
}

void Knob::closeField (bool returnFocus)
{
    // Makes a second call harmless, such as the one from onFocusLost when hiding the field takes
    // its focus away. hadFocus must be read before hiding for the same reason.
    if (! isFieldOpen())
        return;

    // Hidden first, so that giving the focus back does not close it twice.
    const auto hadFocus = field.hasKeyboardFocus (true);
    field.setVisible (false);
    field.setProblem ({});

    if (returnFocus && hadFocus && isShowing())
        grabKeyboardFocus();
}

void Knob::Field::setProblem (const juce::String& text)
{
    // Runs on every edit, so it repaints only when the message really changes.
    if (text != problem)
    {
        problem = text;
        repaint();
    }
}

void Knob::Field::paintOverChildren (juce::Graphics& g)
{
    juce::TextEditor::paintOverChildren (g);

    if (problem.isNotEmpty() && getTotalNumChars() == 0)
    {
        g.setColour (juce::Colour (problemColour));
        g.setFont (getFont());
        // One line, squeezed to no less than 70 % of its width if it is too long.
        g.drawFittedText (problem, getLocalBounds().reduced (3, 0), juce::Justification::centred, 1, problemSqueeze);
    }
}

void Knob::Dial::mouseDown (const juce::MouseEvent& event)
{
    // A right click never turns the knob: it shows the knob's menu.
    menuPress = event.mods.isPopupMenu();

    // The base slider never hears of a menu press. The flag lasts until the button is released, so
    // that the drag and release belonging to it are withheld too; otherwise the slider would see
    // the end of a gesture it never saw begin.
    if (menuPress)
    {
        if (onMenu != nullptr)
            onMenu();

        return;
    }

    juce::Slider::mouseDown (event);
}

void Knob::Dial::mouseDrag (const juce::MouseEvent& event)
{
    if (! menuPress)
        juce::Slider::mouseDrag (event);
}

void Knob::Dial::mouseUp (const juce::MouseEvent& event)
{
    if (! menuPress)
        juce::Slider::mouseUp (event);

    menuPress = false;
}

void Knob::Dial::mouseDoubleClick (const juce::MouseEvent& event)
{
    // JUCE sends the double click after the second mouseUp, which has already cleared menuPress,
    // so the event's own modifiers are asked. Without this a double right click would reset the
    // knob.
    if (! event.mods.isPopupMenu())
        juce::Slider::mouseDoubleClick (event);
}
