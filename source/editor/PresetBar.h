#pragma once

#include "PresetDialog.h"
#include "PresetLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The preset bar in the window's footer: the current preset's name, a mark
    while any parameter differs from it, the previous and next presets, and
    a menu (a click on the name) of the factory presets and the user's own,
    with Save, Save as…, Rename…, Delete… and Open the presets folder.

    Menus and dialogs appear inside the editor the bar is in, at its scale.
    The chevrons and the name take the keyboard focus; Return or Space on the
    name opens the menu. Message thread.
*/
class PresetBar : public juce::Component,
                  public juce::SettableTooltipClient
{
public:
    explicit PresetBar (KasmoEchoProcessor& processor, juce::File userFolder = kasmo::UserPresets::defaultFolder());
    ~PresetBar() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    /** Brings the name and the changed mark up to date, repainting only when
        they changed: the window's timer calls it. */
    void refresh();

    /** The preset menu, as a click on the name shows it. */
    juce::PopupMenu createMenu();

    /** Shows the preset menu under the name. */
    void showMenu();

    /** What "Save as…", "Rename…" and "Delete…" open. */
    void askSaveAs();
    void askRename();
    void askDelete();

    kasmo::PresetLibrary& getLibrary() noexcept { return library; }

    /** The dialog open over the window, if any. */
    PresetDialog* getDialog() const noexcept { return dialog.get(); }

    /** The text shown, and whether the changed mark is drawn. */
    const juce::String& getShownName() const noexcept { return shownName; }
    bool showsChanged() const noexcept { return shownChanged; }

    /** The width the bar takes in the design. */
    static constexpr int barWidth = 270;
    static constexpr int barHeight = 20;

private:
    /** A small chevron that steps through the presets. */
    class StepButton : public juce::Button
    {
    public:
        StepButton (const juce::String& name, int direction);
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    private:
        int direction;
    };

    /** The name's place: it opens the menu and holds the focus for it. The
        bar paints the name; this draws only the focus ring. */
    class NameButton : public juce::Button
    {
    public:
        NameButton();
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    juce::Component& dialogOwner();
    void show (std::unique_ptr<PresetDialog>);
    void afterChange();
    juce::Rectangle<int> nameArea() const;

    kasmo::PresetLibrary library;
    StepButton previousButton { "Previous preset", -1 }, nextButton { "Next preset", 1 };
    NameButton nameButton;
    std::unique_ptr<PresetDialog> dialog;

    juce::String shownName;
    bool shownChanged = false;
    bool shownNone = true;
};
