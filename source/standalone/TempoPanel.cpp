/*
 * Shows the typed tempo in a field and the tempo in use on a status line, and passes edits and
 * taps on to the StandaloneTempo it refers to. Changes come back as change messages, which refresh
 * both but spare a text that is still being typed. The panel remembers what it last wrote into the
 * field to tell such a text from its own.
 */
#include "TempoPanel.h"

#include "zavrin/Tempo.h"

namespace
{
// In pixels. The row takes 56 + 90 + 44 + 70 = 260 of the 376 that a panel 400 wide leaves between
// its margins.
constexpr int margin = 12;
constexpr int rowHeight = 26;
constexpr int gap = 8;
constexpr int titleWidth = 56;
constexpr int fieldWidth = 90;
constexpr int unitWidth = 44;
constexpr int tapWidth = 70;
} // namespace

TempoPanel::TempoPanel (StandaloneTempo& tempoToShow)
    : tempo (tempoToShow)
{
    setOpaque (true);

    addAndMakeVisible (title);
    addAndMakeVisible (unit);

    field.setInputRestrictions (16);
    field.setJustification (juce::Justification::centredLeft);
    field.setSelectAllWhenFocused (true);
    field.onReturnKey = [this] { apply(); };
    field.onFocusLost = [this] { apply(); };
    // The old text is back before a closing dialog takes the focus away, so the loss of focus
    // finds nothing to apply.
    field.onEscapeKey = [this] { showTempo (true); };
    // Escape also reaches the dialog, which it closes.
    field.setEscapeAndReturnKeysConsumed (false);
    field.setTooltip ("The tempo Sync follows when JACK transport gives none: a number of BPM");
    addAndMakeVisible (field);

    tapButton.setTooltip ("Tap the beat, at least twice: the taps' tempo becomes the typed one");
    tapButton.onClick = [this] { tempo.tap(); };
    addAndMakeVisible (tapButton);

    status.setJustificationType (juce::Justification::centredLeft);
    // Letters keep their full width, so a long status wraps instead of being squeezed.
    status.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (status);

    tempo.addChangeListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    showTempo (true);
    setSize (panelWidth, panelHeight);
}

TempoPanel::~TempoPanel()
{
    // Both lists hold plain pointers to the panel, so it has to leave them before it goes.
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    tempo.removeChangeListener (this);
}

void TempoPanel::globalFocusChanged (juce::Component* focused)
{
    // Focus on the Tap button or another child stays where it is. The last test leaves out a panel
    // that has no window around it and is its own top level.
    if (focused != nullptr && focused == getTopLevelComponent() && focused != this)
        field.grabKeyboardFocus();
}

void TempoPanel::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void TempoPanel::resized()
{
    auto area = getLocalBounds().reduced (margin);
    auto row = area.removeFromTop (rowHeight);

    title.setBounds (row.removeFromLeft (titleWidth));
    field.setBounds (row.removeFromLeft (fieldWidth));
    unit.setBounds (row.removeFromLeft (unitWidth));
    tapButton.setBounds (row.removeFromLeft (tapWidth));

    area.removeFromTop (gap);
    // At the panel's own height this leaves 104 - 24 - 26 - 8 = 46 pixels, room for more than one
    // line.
    status.setBounds (area);
}

juce::String TempoPanel::describe (const StandaloneTempo& tempo)
{
    const auto bpm = zavrin::Tempo::toText (tempo.getBpm()) + " BPM";

    if (tempo.getSource() == StandaloneTempo::Source::transport)
        return "Sync follows JACK transport: " + bpm + ". The typed tempo counts when it gives none.";

    return "Sync follows " + bpm + ": JACK transport gives no tempo.";
}

juce::String TempoPanel::menuItemText (const StandaloneTempo& tempo)
{
    auto text = "Tempo: " + zavrin::Tempo::toText (tempo.getBpm()) + " BPM";

    if (tempo.getSource() == StandaloneTempo::Source::transport)
        text << " (JACK transport)";

    return text + "...";
}

void TempoPanel::apply()
{
    const auto text = field.getText();

    // Enter and then a loss of focus come here twice. Without this test, merely leaving the field
    // would store the tempo again, even an untouched default.
    if (text.trim() == zavrin::Tempo::toText (tempo.getTypedBpm()))
        return;

    if (! tempo.setTypedText (text))
    {
        status.setText ("\"" + text.trim() + "\" is not a tempo: type a number of BPM from "
                            + zavrin::Tempo::toText (zavrin::Tempo::minBpm) + " to " + zavrin::Tempo::toText (zavrin::Tempo::maxBpm) + ".",
                        juce::dontSendNotification);
        return;
    }

    // The field now shows the tempo as it was taken: "90 BPM" becomes "90".
    showTempo (true);
}

void TempoPanel::showTempo (bool replaceField)
{
    // What the user is typing stays, unless asked otherwise.
    const auto editing = field.hasKeyboardFocus (true) && field.getText() != shownInField;

    // With 120 shown and "9" typed so far, a change message leaves the "9" alone and renews the
    // status line; a field that has the focus but is unedited is refreshed.
    if (replaceField || ! editing)
    {
        shownInField = zavrin::Tempo::toText (tempo.getTypedBpm());
        field.setText (shownInField, juce::dontSendNotification);
    }

    status.setText (describe (tempo), juce::dontSendNotification);
}
