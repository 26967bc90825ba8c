/*
 * Shows the current preset's name between two step buttons and turns clicks into calls on the
 * preset library. The bar keeps only a copy of the state it shows; refresh compares that copy with
 * the library and repaints when they differ. Menu choices arrive later, after showMenu has
 * returned: a preset item loads from its own action, while the commands come back as ids to one
 * callback. Save as, Rename and Delete go on to a dialog, which the bar owns and which calls the
 * library once confirmed.
 */
#include "PresetBar.h"

#include "KasmoLookAndFeel.h"
#include "KeyboardFocus.h"
#include "zavrin/Look.h"

namespace
{
using zavrin::look::Weight;

constexpr int buttonWidth = 20;
constexpr float corner = 6.0f;
constexpr float markRadius = 2.0f;

const juce::String noPreset ("No preset");
const juce::String menuTooltip ("Presets: click for the factory presets and your own");

juce::Font nameFont() { return zavrin::look::font (10.0f, Weight::Light, 0.05f); }

const juce::Colour fill (KasmoLookAndFeel::withAlpha (KasmoLookAndFeel::black, 0x5c));
const juce::Colour outline (KasmoLookAndFeel::withAlpha (KasmoLookAndFeel::amber, 0x42));
const juce::Colour ring (KasmoLookAndFeel::withAlpha (KasmoLookAndFeel::amber, 0xb0));
constexpr float ringThickness = 1.2f;

// The inset of 0.6 is half the ring's thickness, so the whole stroke lies inside the component,
// which clips what is drawn beyond its edge.
void drawRing (juce::Graphics& g, const juce::Component& c)
{
    if (KeyboardFocus::showsRing (c))
    {
        g.setColour (ring);
        g.drawRoundedRectangle (c.getLocalBounds().toFloat().reduced (0.6f), corner, ringThickness);
    }
}

enum MenuItem
{
    // Starts at 1 because JUCE reports 0 for a menu closed without a choice.
    saveItem = 1,
    saveAsItem,
    renameItem,
    deleteItem,
    openFolderItem
};
} // namespace

PresetBar::StepButton::StepButton (const juce::String& name, int stepDirection)
    : juce::Button (name), direction (stepDirection)
{
    setTooltip (name);
}

void PresetBar::StepButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto area = getLocalBounds().toFloat();
    const auto cx = area.getCentreX(), cy = area.getCentreY();
    // The sign of the direction mirrors the shape. For 1 the tip is at cx + 2.5 and points right;
    // for -1 the width is -2.5, so the tip is at cx - 2.5 and points left.
    const auto w = 2.5f * static_cast<float> (direction), h = 4.0f;

    juce::Path chevron;
    chevron.startNewSubPath (cx - w, cy - h);
    chevron.lineTo (cx + w, cy);
    chevron.lineTo (cx - w, cy + h);

    const auto colour = down ? KasmoLookAndFeel::amber : highlighted ? KasmoLookAndFeel::lightText
                                                                     : KasmoLookAndFeel::mutedGrey;
    g.setColour (juce::Colour (colour));
    g.strokePath (chevron, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    drawRing (g, *this);
}

PresetBar::NameButton::NameButton()
    : juce::Button ("Presets")
{
    setTooltip (menuTooltip);
    // The menu opens as the button goes down, as menus do.
    setTriggeredOnMouseDown (true);
}

void PresetBar::NameButton::paintButton (juce::Graphics& g, bool, bool)
{
    // The bar is the parent and paints before its children, so the name it drew shows through this
    // otherwise empty button.
    drawRing (g, *this);
}

PresetBar::PresetBar (KasmoEchoProcessor& processor, juce::File userFolder)
    : library (processor, std::move (userFolder))
{
    setTooltip (menuTooltip);
    previousButton.onClick = [this] {
        library.step (-1);
        afterChange();
    };
    nextButton.onClick = [this] {
        library.step (1);
        afterChange();
    };
    nameButton.onClick = [this] { showMenu(); };
    addAndMakeVisible (previousButton);
    addAndMakeVisible (nameButton);
    addAndMakeVisible (nextButton);
    // Fills in the name for the first time; until here the bar's state is that of no preset.
    refresh();
}

PresetBar::~PresetBar()
{
    // The dialog is destroyed with the other members, after this body. Clearing its callback first
    // keeps it from calling into a bar that is already being taken apart.
    if (dialog != nullptr)
        dialog->onClose = nullptr;
}

void PresetBar::resized()
{
    previousButton.setBounds (0, 0, buttonWidth, getHeight());
    nextButton.setBounds (getWidth() - buttonWidth, 0, buttonWidth, getHeight());
    nameButton.setBounds (nameArea());
}

juce::Rectangle<int> PresetBar::nameArea() const
{
    // Shared by layout, painting and hit testing, so the three agree. At the design width of 270
    // it leaves 22 pixels on each side: x runs from 22 and the width is 226.
    return getLocalBounds().reduced (buttonWidth + 2, 0);
}

void PresetBar::paint (juce::Graphics& g)
{
    const auto area = nameArea().toFloat();
    g.setColour (fill);
    g.fillRoundedRectangle (area, corner);
    g.setColour (outline);
    g.drawRoundedRectangle (area.reduced (0.5f), corner, 1.0f);

    // The placeholder depends on the flag, not on the text, so a preset that happened to be called
    // "No preset" would still be drawn in the colour of a real name.
    const auto text = shownNone ? noPreset : shownName;
    const auto font = zavrin::look::fontFor (text, nameFont());
    const auto baseline = area.getCentreY() + 3.5f;
    g.setColour (juce::Colour (shownNone ? KasmoLookAndFeel::mutedGrey : KasmoLookAndFeel::lightText));

    // A name longer than the bar is cut with an ellipsis.
    auto shown = text;
    // At the design width this is 226 - 24 = 202 pixels, 12 free on each side. The changed mark
    // needs them: after the widest name its outer edge is 101 + 6 + 2 = 109 from the centre,
    // within the half width of 113.
    const auto room = area.getWidth() - 24.0f;
    // Each pass ends one character shorter, because from the second on the ellipsis is one of the
    // two dropped: "Warm Tape" becomes "Warm Ta…", then "Warm T…". It stops at one character, so
    // it ends even when nothing fits.
    while (shown.length() > 1 && zavrin::look::visibleWidth (shown, font) > room)
        shown = shown.dropLastCharacters (2) + juce::String::charToString (0x2026);

    zavrin::look::drawTextAt (g, shown, font, area.getCentreX(), baseline, juce::Justification::horizontallyCentred);

    if (shownChanged)
    {
        const auto x = area.getCentreX() + zavrin::look::visibleWidth (shown, font) / 2.0f + 6.0f;
        g.setColour (juce::Colour (KasmoLookAndFeel::amber));
        // The baseline was set 3.5 below the middle, so taking 3.5 off again centres the dot on
        // the bar's height.
        g.fillEllipse (x - markRadius, baseline - 3.5f - markRadius, 2.0f * markRadius, 2.0f * markRadius);
    }
}

void PresetBar::refresh()
{
    const auto name = library.getCurrentName();
    const auto changed = library.isChanged();

    // Called regularly by a timer, so the usual case, nothing changed, has to cost no repaint.
    if (name != shownName || changed != shownChanged || shownNone != name.isEmpty())
    {
        shownName = name;
        shownChanged = changed;
        shownNone = name.isEmpty();
        repaint();
    }
}

void PresetBar::afterChange()
{
    refresh();
}

void PresetBar::mouseDown (const juce::MouseEvent& event)
{
    if (nameArea().contains (event.getPosition()))
        showMenu();
}

void PresetBar::showMenu()
{
    createMenu().showMenuAsync (juce::PopupMenu::Options()
                                    .withParentComponent (&dialogOwner())
                                    .withTargetComponent (this),
                                [safe = SafePointer<PresetBar> (this)] (int chosen) {
                                    // The menu does not block, so the bar may have been deleted by
                                    // the time the answer comes.
                                    if (safe == nullptr)
                                        return;

                                    // Only the commands have ids here. A chosen preset has run its
                                    // own action, and a dismissed menu gives 0; both fall through
                                    // to the default.
                                    switch (chosen)
                                    {
                                        case saveItem:
                                            if (const auto saved = safe->library.save(); saved.failed())
                                                safe->show (PresetDialog::tell ("Save", saved.getErrorMessage()));
                                            break;
                                        case saveAsItem: safe->askSaveAs(); break;
                                        case renameItem: safe->askRename(); break;
                                        case deleteItem: safe->askDelete(); break;
                                        case openFolderItem:
                                        {
                                            const auto folder = safe->library.getUserPresets().getFolder();
                                            // The folder is created first, since it need not exist
                                            // yet; createDirectory also succeeds when it is
                                            // already there.
                                            if (! folder.createDirectory().wasOk() || ! folder.startAsProcess())
                                                safe->show (PresetDialog::tell ("Presets folder", "It could not be opened: " + folder.getFullPathName()));
                                            break;
                                        }
                                        default: break;
                                    }

                                    // Runs at once, also while a dialog just opened is still
                                    // waiting for its answer, so it cannot show that dialog's
                                    // outcome.
                                    safe->afterChange();
                                });
}

juce::PopupMenu PresetBar::createMenu()
{
    const auto items = library.items();
    const auto current = library.getCurrentName();
    // Save, Rename and Delete act on the current preset's file, so they are greyed out unless that
    // preset is the user's own.
    const auto ownPreset = library.isCurrentUserPreset();
    juce::PopupMenu menu;

    const auto addPresets = [&] (bool factory, const char* header) {
        auto first = true;

        for (const auto& item : items)
        {
            if (item.factory != factory)
                continue;

            // The header is added with the first match, so a group without presets leaves no empty
            // section behind.
            if (first)
                menu.addSectionHeader (header);

            first = false;
            auto text = item.name;

            // A read problem takes precedence over the note about a factory preset of the same
            // name; only one of them is shown.
            if (! item.problem.isEmpty())
                text += " (cannot be read: " + item.problem + ")";
            else if (item.hiddenByFactory)
                text += " (the factory preset of this name comes first)";

            // A preset that cannot be loaded stays in the list, greyed out with its reason, and
            // gets no tick even if its name is the current one. The action copies the name because
            // the list of items is gone when it runs.
            menu.addItem (text, item.canLoad(), item.canLoad() && item.name == current,
                          [safe = SafePointer<PresetBar> (this), name = item.name] {
                              if (safe != nullptr)
                              {
                                  safe->library.load (name);
                                  safe->afterChange();
                              }
                          });
        }
    };

    addPresets (true, "Factory presets");
    addPresets (false, "Your presets");

    menu.addSeparator();
    menu.addItem (saveItem, "Save", ownPreset);
    menu.addItem (saveAsItem, juce::String::fromUTF8 ("Save as\xe2\x80\xa6"));
    menu.addItem (renameItem, juce::String::fromUTF8 ("Rename\xe2\x80\xa6"), ownPreset);
    menu.addItem (deleteItem, juce::String::fromUTF8 ("Delete\xe2\x80\xa6"), ownPreset);
    menu.addSeparator();
    menu.addItem (openFolderItem, "Open the presets folder");
    return menu;
}

// Menus and dialogs are placed in the editor if there is one, else in the direct parent, else in
// the bar itself, so callers always get a component to use.
juce::Component& PresetBar::dialogOwner()
{
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        return *editor;

    if (auto* parent = getParentComponent())
        return *parent;

    return *this;
}

void PresetBar::show (std::unique_ptr<PresetDialog> newDialog)
{
    // Only one dialog exists at a time: assigning the new one destroys any that is still open.
    dialog = std::move (newDialog);
    dialog->onClose = [this] {
        dialog.reset();
        afterChange();
    };
    dialog->showOver (dialogOwner());
}

void PresetBar::askSaveAs()
{
    const auto current = library.getCurrentName();
    // A factory preset's name is not offered as a suggestion, so the field starts empty there;
    // otherwise it starts with the current name. The callback may hold a plain this, as the bar
    // owns the dialog.
    show (PresetDialog::askForName ("Save as a preset of your own", kasmo::FactoryPresets::find (current) != nullptr ? juce::String() : current,
                                    "Save", [this] (const juce::String& name) {
                                        const auto trimmed = name.trim();

                                        // Saving over one of your own is what Save does; here it asks first.
                                        if (trimmed != library.getCurrentName() && library.getUserPresets().find (trimmed).has_value())
                                            return juce::Result::fail ("\"" + trimmed + "\" is a preset of yours already: choose it and use Save to replace it.");

                                        return library.saveAs (trimmed);
                                    }));
}

void PresetBar::askRename()
{
    // This copy serves the title and the suggested text only; the library renames whichever preset
    // is current when the dialog is confirmed. The menu offers this only for the user's own
    // presets, and nothing here checks it again.
    const auto current = library.getCurrentName();
    show (PresetDialog::askForName ("Rename \"" + current + "\"", current, "Rename",
                                    [this] (const juce::String& name) { return library.rename (name.trim()); }));
}

void PresetBar::askDelete()
{
    const auto current = library.getCurrentName();
    // The dialog's text argument is ignored, because remove takes no name and works on the current
    // preset.
    show (PresetDialog::ask ("Delete \"" + current + "\"",
                             "The preset's file goes to the trash; its sound stays in the window until you change it.", "Delete",
                             [this] (const juce::String&) { return library.remove(); }));
}
