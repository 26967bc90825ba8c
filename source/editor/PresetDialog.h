#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/**
    A question the window asks about a preset, drawn inside the window in its
    own type and colours (never a window of its own, which an embedding host
    might place anywhere): a title, a line of text or a name to type, and two
    buttons. It lies over the whole window and takes its clicks while it is
    open.

    The answer goes to a callback that returns what became of it: a failure
    keeps the dialog open and shows why; success closes it. Escape or Cancel
    closes it with no answer. Closing calls onClose, whose owner may delete
    the dialog there and then: nothing of it is touched after.

    Message thread.
*/
class PresetDialog : public juce::Component,
                     private juce::TextEditor::Listener
{
public:
    /** What the OK button does with the text typed (empty when there is no
        field); its failure is shown and the dialog stays. */
    using Answer = std::function<juce::Result (const juce::String&)>;

    /** A question with two buttons. */
    static std::unique_ptr<PresetDialog> ask (const juce::String& title, const juce::String& message,
                                              const juce::String& okText, Answer answer);

    /** A field for a name, holding `initialText`, selected. */
    static std::unique_ptr<PresetDialog> askForName (const juce::String& title, const juce::String& initialText,
                                                     const juce::String& okText, Answer answer);

    /** A message with one button to close it. */
    static std::unique_ptr<PresetDialog> tell (const juce::String& title, const juce::String& message);

    /** Lays the dialog over `owner`, which it fills, and gives it the keyboard. */
    void showOver (juce::Component& owner);

    /** Called when the dialog closes, answered or not. */
    std::function<void()> onClose;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void mouseDown (const juce::MouseEvent&) override {}

    /** Presses OK, as the user does. */
    void confirm();

    /** Closes with no answer, as Escape does. */
    void dismiss();

    juce::TextEditor& getField() noexcept { return field; }
    const juce::String& getMessage() const noexcept { return message; }

private:
    PresetDialog (const juce::String& title, const juce::String& message, const juce::String& okText, Answer answer, bool withField);

    void textEditorReturnKeyPressed (juce::TextEditor&) override { confirm(); }
    void textEditorEscapeKeyPressed (juce::TextEditor&) override { dismiss(); }
    void textEditorTextChanged (juce::TextEditor&) override;

    juce::Rectangle<int> panelArea() const;

    juce::String title, message;
    bool showsProblem = false;
    Answer answer;
    bool hasField;
    juce::TextEditor field;
    juce::TextButton okButton, cancelButton { "Cancel" };
};
