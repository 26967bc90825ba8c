/*
 * Builds, lays out and paints a question panel that covers its owner, and carries the user's
 * answer back through two callbacks. The static makers share one constructor, and showOver() puts
 * the result on screen. OK and Return meet in confirm(), which asks the answer callback and closes
 * only on success; Cancel and Escape meet in dismiss(). A refused answer replaces the message and
 * sets showsProblem, and paint() shows it in the problem colour until the text is edited.
 */
#include "PresetDialog.h"

#include "KasmoLookAndFeel.h"
#include "zavrin/Look.h"

namespace
{
using zavrin::look::Weight;

constexpr int panelWidth = 380;
// Less the margin on each side, 344 x 114 px remain: 28 at the top for the title, 26 for the field
// when there is one, and 24 at the bottom for the buttons.
constexpr int panelHeight = 150;
constexpr int margin = 18;
constexpr int buttonWidth = 84;
constexpr int buttonHeight = 24;

const juce::Colour shade (KasmoLookAndFeel::withAlpha (KasmoLookAndFeel::black, 0x99));
const juce::Colour panelFill (KasmoLookAndFeel::backgroundTop);
const juce::Colour outline (KasmoLookAndFeel::withAlpha (KasmoLookAndFeel::amber, 0x59));

juce::Font titleFont() { return zavrin::look::font (11.0f, Weight::Medium, 0.12f); }
juce::Font messageFont() { return zavrin::look::font (10.0f, Weight::Light, 0.03f); }
juce::Font fieldFont() { return zavrin::look::font (11.0f, Weight::Regular, 0.02f); }
} // namespace

PresetDialog::PresetDialog (const juce::String& titleText, const juce::String& messageText, const juce::String& okText, Answer answerToUse, bool withField)
    : title (titleText),
      message (messageText),
      answer (std::move (answerToUse)),
      hasField (withField),
      okButton (okText)
{
    setWantsKeyboardFocus (true);
    // Tab goes round the dialog's own controls, never to the window behind it.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    if (hasField)
    {
        field.setFont (fieldFont());
        field.setColour (juce::TextEditor::backgroundColourId, juce::Colour (KasmoLookAndFeel::withAlpha (KasmoLookAndFeel::black, 0x5c)));
        field.setColour (juce::TextEditor::textColourId, juce::Colour (KasmoLookAndFeel::lightText));
        field.setColour (juce::TextEditor::outlineColourId, outline);
        field.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (KasmoLookAndFeel::amber));
        field.setColour (juce::CaretComponent::caretColourId, juce::Colour (KasmoLookAndFeel::amber));
        field.addListener (this);
        addAndMakeVisible (field);
    }

    okButton.onClick = [this] { confirm(); };
    cancelButton.onClick = [this] { dismiss(); };
    addAndMakeVisible (okButton);

    // Without a callback there is nothing to cancel, so a tell() dialog shows OK alone. resized()
    // still places the hidden button, which does no harm.
    if (answer != nullptr)
        addAndMakeVisible (cancelButton);
}

std::unique_ptr<PresetDialog> PresetDialog::ask (const juce::String& titleText, const juce::String& messageText,
                                                 const juce::String& okText, Answer answerToUse)
{
    return std::unique_ptr<PresetDialog> (new PresetDialog (titleText, messageText, okText, std::move (answerToUse), false));
}

std::unique_ptr<PresetDialog> PresetDialog::askForName (const juce::String& titleText, const juce::String& initialText,
                                                        const juce::String& okText, Answer answerToUse)
{
    std::unique_ptr<PresetDialog> dialog (new PresetDialog (titleText, {}, okText, std::move (answerToUse), true));
    // The false keeps the editor from reporting a change, so textEditorTextChanged() does not run
    // for this text and the next line has to choose the font itself.
    dialog->field.setText (initialText, false);
    dialog->field.applyFontToAllText (zavrin::look::fontFor (initialText, fieldFont()));
    return dialog;
}

std::unique_ptr<PresetDialog> PresetDialog::tell (const juce::String& titleText, const juce::String& messageText)
{
    return ask (titleText, messageText, "OK", nullptr);
}

// The dialog becomes a child of `owner` but does not pass into its ownership: whoever holds the
// unique_ptr must keep it alive while it is open.
void PresetDialog::showOver (juce::Component& owner)
{
    // Comes before the focus calls below, since JUCE gives the keyboard only to a component that
    // is showing.
    owner.addAndMakeVisible (this);
    setBounds (owner.getLocalBounds());

    if (hasField)
    {
        field.selectAll();
        field.grabKeyboardFocus();
    }
    else
    {
        grabKeyboardFocus();
    }
}

juce::Rectangle<int> PresetDialog::panelArea() const
{
    return getLocalBounds().withSizeKeepingCentre (panelWidth, panelHeight);
}

void PresetDialog::resized()
{
    auto panel = panelArea().reduced (margin);
    panel.removeFromTop (28);

    if (hasField)
        field.setBounds (panel.removeFromTop (26));

    auto buttons = panel.removeFromBottom (buttonHeight);
    okButton.setBounds (buttons.removeFromRight (buttonWidth));
    buttons.removeFromRight (10);
    cancelButton.setBounds (buttons.removeFromRight (buttonWidth));
}

void PresetDialog::paint (juce::Graphics& g)
{
    g.fillAll (shade);

    const auto panel = panelArea().toFloat();
    g.setColour (panelFill);
    g.fillRoundedRectangle (panel, 8.0f);
    g.setColour (outline);
    // Moved in by half a pixel so that the 1 px line falls inside the panel's edge instead of
    // straddling it.
    g.drawRoundedRectangle (panel.reduced (0.5f), 8.0f, 1.0f);

    const auto inner = panel.reduced (static_cast<float> (margin));
    g.setColour (juce::Colour (KasmoLookAndFeel::lightText));
    zavrin::look::drawTextAt (g, title.toUpperCase(), titleFont(), inner.getX(), inner.getY() + 11.0f, juce::Justification::left);

    // The message sits under the title, or under the field when there is one.
    const auto messageTop = inner.getY() + (hasField ? 62.0f : 30.0f);
    g.setColour (juce::Colour (showsProblem ? KasmoLookAndFeel::rosyRed : KasmoLookAndFeel::offWhite));
    g.setFont (zavrin::look::fontFor (message, messageFont()));
    // Two lines at most. The scale of 1.0 forbids squeezing the letters, so a longer text is cut
    // short.
    g.drawFittedText (message, juce::Rectangle<float> (inner.getX(), messageTop, inner.getWidth(), 34.0f).toNearestInt(),
                      juce::Justification::topLeft, 2, 1.0f);
}

// Serves when the dialog itself has the focus or a child leaves a key unused; while the user types
// in the field, Return and Escape come through the listener methods instead. Other keys return
// false and go on to the parent.
bool PresetDialog::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        dismiss();
        return true;
    }

    if (key == juce::KeyPress::returnKey)
    {
        confirm();
        return true;
    }

    return false;
}

void PresetDialog::textEditorTextChanged (juce::TextEditor&)
{
    // A name in a script the design's faces lack shows in the system's.
    const auto font = zavrin::look::fontFor (field.getText(), fieldFont());

    // Applying a font restyles the whole text, so it is done only when the typed characters call
    // for a different one.
    if (font != field.getFont())
        field.applyFontToAllText (font);

    // An edit makes the last refusal stale. A message that reports no problem stays as it is.
    if (showsProblem)
    {
        showsProblem = false;
        message.clear();
        repaint();
    }
}

void PresetDialog::confirm()
{
    if (answer != nullptr)
    {
        const auto result = answer (field.getText());

        if (result.failed())
        {
            message = result.getErrorMessage();
            showsProblem = true;
            repaint();
            return;
        }
    }

    dismiss();
}

void PresetDialog::dismiss()
{
    // A dialog that was never shown has no parent and goes straight to onClose.
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);

    // Last, and from a copy: the owner may delete the dialog here.
    if (auto close = onClose)
        close();
}
