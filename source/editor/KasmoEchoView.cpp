/*
 * Lays out and draws the plug-in's design at one fixed size, with the knobs, switch, toggles and
 * preset bar as child components over painted panels. Controls write to the processor's
 * parameters; a timer reads parameters and processor state back, compares them with what was last
 * shown and repaints only the areas that changed. What the timer leaves behind, the read-out's
 * text and the two glows, is what paint() draws from, so painting reads no parameter itself. Tab
 * order and the entry into it from the bare background are set up here too.
 */
#include "KasmoEchoView.h"

#include "KasmoLookAndFeel.h"
#include "ParameterTexts.h"
#include "zavrin/Look.h"

#include <cmath>
#include <vector>

namespace
{
using zavrin::look::Weight;

constexpr int timerHz = 30;

constexpr juce::uint32 lightText = KasmoLookAndFeel::lightText;
constexpr juce::uint32 offWhite = KasmoLookAndFeel::offWhite;
constexpr juce::uint32 mutedGrey = KasmoLookAndFeel::mutedGrey;
constexpr juce::uint32 amber = KasmoLookAndFeel::amber;
constexpr juce::uint32 rosyRed = KasmoLookAndFeel::rosyRed;
constexpr juce::uint32 backgroundTop = KasmoLookAndFeel::backgroundTop;
constexpr juce::uint32 backgroundBottom = KasmoLookAndFeel::backgroundBottom;
constexpr juce::uint32 headerLineColour = KasmoLookAndFeel::withAlpha (amber, 0x59);
constexpr juce::uint32 readOutFill = KasmoLookAndFeel::withAlpha (KasmoLookAndFeel::black, 0x5c);
constexpr juce::uint32 readOutOutline = KasmoLookAndFeel::withAlpha (amber, 0x42);
constexpr juce::uint32 rowDividerColour = KasmoLookAndFeel::withAlpha (amber, 0x2c);
constexpr juce::uint32 footerDividerColour = KasmoLookAndFeel::withAlpha (amber, 0x35);

// Fonts of the artwork: size, weight and tracking.
struct TextStyle
{
    float size;
    Weight weight;
    float tracking;

    juce::Font make() const { return zavrin::look::font (size, weight, tracking); }
    // The tracking as a length: it is a share of the font size, so the footer's 0.28 at 9.5 makes
    // 2.66 units.
    float letterSpacing() const { return size * tracking; }
};

constexpr TextStyle titleFont { 34.0f, Weight::ExtraLight, 0.42f };
constexpr TextStyle taglineFont { 9.0f, Weight::Medium, 0.2f };
constexpr TextStyle readOutFont { 17.0f, Weight::Light, 0.06f };
constexpr TextStyle footerFirstFont { 9.5f, Weight::Regular, 0.28f };
constexpr TextStyle footerSecondFont { 9.5f, Weight::Light, 0.28f };
constexpr TextStyle versionTagFont { 8.0f, Weight::Regular, 0.08f };

constexpr float titleX = 40.0f;
constexpr float titleBaseline = 48.0f;
constexpr float titleWordGap = 13.94f;
constexpr float taglineX = 41.0f;
constexpr float taglineBaseline = 66.0f;
constexpr float headerLineY = 84.0f;
constexpr float readOutCorner = 10.0f;
constexpr float readOutBaseline = 25.0f;
constexpr float footerX = 70.0f;
constexpr float footerBaselineAboveBottom = 13.0f;
constexpr float footerWordGapInLetters = 0.6f;

// The preset bar sits in the footer between the maker's mark and the version tag.
constexpr int presetBarX = 250;
constexpr int presetBarAboveBottom = 27;

constexpr float markStroke = 1.4f;
constexpr float markScale = 11.0f / 48.0f;
constexpr float markX = 40.0f;
constexpr float markAboveBottom = 27.0f;

// How far each repaint reaches beyond the area it refreshes.
constexpr int panelRepaintMargin = 2;
constexpr int readOutRepaintMargin = 8;
constexpr int lampRepaintMargin = 4;

// The lamp's glow follows warmth and drive, brightened a little by the echoes.
constexpr float glowCurve = 0.8f;
// An echo level of 0 scales the glow by 0.88, 0.5 by 1 and 1 by 1.12; the targets are clamped to 1
// afterwards.
constexpr float glowBase = 0.88f;
constexpr float glowPerEchoLevel = 0.24f;
// Each tick covers 30 % of the way left to the target, so about 2.8 % of it remains after ten
// ticks, a third of a second.
constexpr float glowStep = 0.3f;
// A settling lamp stops asking for repaints once a step is this small, which at 30 % a step is
// when no more than 0.01 is left to go.
constexpr float glowRepaintThreshold = 0.003f;

const zavrin::look::Theme panelTheme { juce::Colour (offWhite) };

const juce::String characterTooltip ("Character: click a name, or drag the switch");
const juce::String toneTooltip ("Tone: darkens each echo that goes round again, not the first");
const juce::String lowCutTooltip ("Low Cut: thins the lows of each echo that goes round again, not the first");
const juce::String driveTooltip (
    "Dry Drive: saturates the dry signal only (not the echoes; Warmth colours those), "
    "through the selected Character. Off by default. Its level stays about the same up to "
    "the middle of its range.");
} // namespace

// Binds the controls to their parameters, then orders them for the keyboard, and only then sizes
// the view and starts the timer. The view keeps a reference to the processor, which must therefore
// outlive it.
KasmoEchoView::KasmoEchoView (KasmoEchoProcessor& p)
    : audioProcessor (p),
      timeKnob (p.apvts, "time", "Time", true),
      divisionKnob (p.apvts, "division", "Time", true),
      feedbackKnob (p.apvts, "feedback", "Feedback", true),
      warmthKnob (p.apvts, "warmth", "Warmth", true),
      mixKnob (p.apvts, "mix", "Mix", true),
      driveKnob (p.apvts, "drive", "Dry Drive", false),
      toneKnob (p.apvts, "tone", "Tone", false),
      lowCutKnob (p.apvts, "lowcut", "Low Cut", false),
      wobbleKnob (p.apvts, "wobble", "Wobble", false),
      outputKnob (p.apvts, "output", "Output", false),
      presetBar (p),
      versionTag (juce::Colour (mutedGrey), juce::Colour (lightText), versionTagFont.make()) // muted version, light notice, the kit's small font
{
    addAndMakeVisible (versionTag);

    for (auto* knob : { &timeKnob, &divisionKnob, &feedbackKnob, &warmthKnob, &mixKnob,
                        &driveKnob, &toneKnob, &lowCutKnob, &wobbleKnob, &outputKnob })
        addAndMakeVisible (*knob);

    if (auto* character = dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter ("character")))
    {
        characterSwitch.names = character->choices;
        // AudioParameterChoice makes getDefaultValue() private, while its base class has it
        // public, hence the call through a reference to the base.
        const juce::RangedAudioParameter& ranged = *character;
        // The default is held as a share from 0 to 1 and is turned back into an index: with three
        // choices, 0.5 is index 1. Rounding keeps a tiny float error from landing on the index
        // below.
        characterSwitch.defaultIndex = juce::roundToInt (ranged.convertFrom0to1 (ranged.getDefaultValue()));
    }
    // The callback writes the parameter and nothing else; timerCallback() brings the new value
    // back to the switch, the same way as a change made by the host.
    characterSwitch.onChange = [this] (int index) { setCharacter (index); };
    characterSwitch.setTooltip (characterTooltip);
    addAndMakeVisible (characterSwitch);

    // Buttons do not flip on a click unless told to. The attachments made below pass on the toggle
    // state, so without this a click would leave the parameter as it was.
    syncButton.setClickingTogglesState (true);
    addAndMakeVisible (syncButton);
    pingPongButton.setClickingTogglesState (true);
    addAndMakeVisible (pingPongButton);

    driveKnob.slider.setTooltip (driveTooltip);
    toneKnob.slider.setTooltip (toneTooltip);
    lowCutKnob.slider.setTooltip (lowCutTooltip);
    addAndMakeVisible (presetBar);

    // Making an attachment also sets its button to the parameter's present value, so the first
    // tick, further down, already reads the right toggle states. An attachment refers to its
    // button and has to be destroyed before it.
    syncAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (p.apvts, "sync", syncButton);
    pingPongAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (p.apvts, "pingpong", pingPongButton);

    // Tab goes round the controls in reading order: the upper row and the
    // character switch, the lower row and the two toggles, then the preset
    // bar (its chevrons and name from left to right). The time and division
    // knobs share a place and a turn; only the one shown takes it.
    setWantsKeyboardFocus (true);
    // As a focus container the view makes a traverser of its own instead of asking its parent for
    // one; keyPressed() relies on that.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    keyboardFocus.watch (*this);
    // Counted up before each use, so that the first control gets 1: an order of 0 means that none
    // was set, and would put the control behind all those that have one.
    int order = 0;

    for (auto* control : std::initializer_list<juce::Component*> { &timeKnob, &feedbackKnob, &warmthKnob, &mixKnob, &characterSwitch,
                                                                   &driveKnob, &toneKnob, &lowCutKnob, &wobbleKnob, &outputKnob,
                                                                   &syncButton, &pingPongButton, &presetBar })
        control->setExplicitFocusOrder (++order);

    divisionKnob.setExplicitFocusOrder (timeKnob.getExplicitFocusOrder());

    std::vector<juce::Component*> controls { &timeKnob, &divisionKnob, &feedbackKnob, &warmthKnob, &mixKnob, &driveKnob, &toneKnob,
                                             &lowCutKnob, &wobbleKnob, &outputKnob, &characterSwitch, &syncButton, &pingPongButton };
    // The preset bar's children are watched one by one, so they must exist by now; any added later
    // would be left out.
    controls.insert (controls.end(), presetBar.getChildren().begin(), presetBar.getChildren().end());

    for (auto* control : controls)
        if (control->getWantsKeyboardFocus())
            keyboardFocus.watch (*control);

    // Setting the size calls resized(), which fills in the areas that the first tick asks to
    // repaint, so it has to come before that tick.
    setSize (designWidth, designHeight);

    // No glow computed yet: the first tick starts the lamp at its target. Nor
    // has any chunk run for this window yet: its first read-out is worked out.
    warmGlow = -1.0f;
    lastChunkCount = p.chunkCount.load (std::memory_order_acquire);
    // Run once by hand, so that the first paint finds a read-out, a lit lamp and the right one of
    // the two time knobs; the timer's own first tick comes about 33 ms later.
    timerCallback();
    startTimerHz (timerHz);
}

KasmoEchoView::~KasmoEchoView()
{
    // The timer base class would stop itself too, but only after the members that a tick reads are
    // gone.
    stopTimer();
}

// Both ends lie at x = 0, so the gradient runs straight down. The view passes its own height and
// the editor the bounds of the design in the window, which makes the colours meet at the design's
// edges.
juce::ColourGradient KasmoEchoView::backgroundGradient (float top, float bottom)
{
    return juce::ColourGradient (juce::Colour (backgroundTop), 0.0f, top, juce::Colour (backgroundBottom), 0.0f, bottom, false);
}

// Sends the choice as one complete gesture, so that a host recording automation sees a beginning
// and an end. The parameter takes a share from 0 to 1: index 1 of three choices goes out as 0.5.
void KasmoEchoView::setCharacter (int index)
{
    if (auto* parameter = audioProcessor.apvts.getParameter ("character"))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (index)));
        parameter->endChangeGesture();
    }
}

// The callback is optional: without one, a right click on the background does nothing.
void KasmoEchoView::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu() && onBackgroundMenu != nullptr)
        onBackgroundMenu();
}

// Lets Tab enter the controls while the view itself holds the focus: forwards to the first, with
// shift to the last. Every other key, and a view with no control to focus, gives false, so that
// the key is passed on.
bool KasmoEchoView::keyPressed (const juce::KeyPress& key)
{
    const auto forwards = key == juce::KeyPress (juce::KeyPress::tabKey);
    const auto backwards = key == juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);

    // The false leaves the children out of the question. A Tab pressed in a control comes up to
    // this method as well, and has to go on from there to the framework's usual step to the next
    // control.
    if (! hasKeyboardFocus (false) || ! (forwards || backwards))
        return false;

    if (const auto traverser = createKeyboardFocusTraverser())
    {
        // The list comes in tab order and leaves out hidden components, so the first place in it
        // belongs to whichever of the time and division knobs is shown.
        const auto controls = traverser->getAllComponents (this);

        if (! controls.empty())
        {
            (forwards ? controls.front() : controls.back())->grabKeyboardFocus();
            return true;
        }
    }

    return false;
}

// Places the children and sets the rectangles that paint() and the timer's repaints use. Controls
// inside a painted panel are fitted to it by numbers, so moving a panel means moving them along.
void KasmoEchoView::resized()
{
    const auto w = getWidth();

    // The tag ends 36 units short of the right edge: at a width of 860 it reaches from 524 to 824.
    versionTag.setBounds (w - 336, getHeight() - 22, 300, 14);
    presetBar.setBounds (presetBarX, getHeight() - presetBarAboveBottom, PresetBar::barWidth, PresetBar::barHeight);

    timeArea = { 488.0f, 28.0f, 136.0f, 38.0f };
    // The 12 is half the lamp's width, which puts its centre 56 units from the right edge: at a
    // width of 860 it reaches from 792 to 816, around 804.
    lampArea = { static_cast<float> (w - 56 - 12), 36.0f, 24.0f, 24.0f };

    // Four columns of 144 units from 36 on end at 612, and the five of 115 in the lower row at
    // 611, both clear of the panels that start at 636.
    timeKnob.setBounds (36, 100, 144, 190);
    divisionKnob.setBounds (36, 100, 144, 190);
    feedbackKnob.setBounds (180, 100, 144, 190);
    warmthKnob.setBounds (324, 100, 144, 190);
    mixKnob.setBounds (468, 100, 144, 190);

    driveKnob.setBounds (36, 312, 115, 140);
    toneKnob.setBounds (151, 312, 115, 140);
    lowCutKnob.setBounds (266, 312, 115, 140);
    wobbleKnob.setBounds (381, 312, 115, 140);
    outputKnob.setBounds (496, 312, 115, 140);

    characterArea = { 636.0f, 104.0f, 196.0f, 190.0f };
    modeArea = { 636.0f, 312.0f, 196.0f, 132.0f };
    // Set 10 units in from either side of the panel: 636 + 10 = 646, and 196 - 20 = 176 wide.
    characterSwitch.setBounds (646, 131, 176, 150);

    const auto modeX = juce::roundToInt (modeArea.getX());
    const auto modeY = juce::roundToInt (modeArea.getY());
    // The two buttons fill the panel between margins of 10: the first from 646 to 720, the second
    // from 728 to 822, with 8 between them.
    syncButton.setBounds (modeX + 10, modeY + 54, 74, 24);
    pingPongButton.setBounds (modeX + 92, modeY + 54, 94, 24);
}

// Polls all that is shown, so a change reaches the screen in the same way whether it came from a
// control, a preset or the host. Runs on the message thread, like painting, so the members it
// shares with paint() need no lock.
void KasmoEchoView::timerCallback()
{
    auto& state = audioProcessor.apvts;

    // The raw value is in the parameter's own range, not 0 to 1, so a choice arrives as its index:
    // the third one as 2.0.
    const auto character = static_cast<int> (state.getRawParameterValue ("character")->load());

    if (character != lastCharacter)
    {
        lastCharacter = character;
        characterSwitch.selected = character;
        characterSwitch.repaint();
        repaint (characterArea.toNearestInt().expanded (panelRepaintMargin));
    }

    const auto sync = syncButton.getToggleState();
    // Both toggles in one number, so that one comparison notices a change in either: sync alone
    // gives 1, ping-pong alone 2, both 3.
    const auto toggleBits = (sync ? 1 : 0) + (pingPongButton.getToggleState() ? 2 : 0);

    if (toggleBits != lastToggleBits)
    {
        lastToggleBits = toggleBits;
        repaint (modeArea.toNearestInt().expanded (panelRepaintMargin));
    }

    // Exactly one of the two knobs sharing this place is visible. Setting the visibility a
    // component already has does nothing, so this can run on every tick.
    timeKnob.setVisible (! sync);
    divisionKnob.setVisible (sync);

    const auto chunks = audioProcessor.chunkCount.load (std::memory_order_acquire);
    // A count that has moved since the last tick means that audio has been processed, and the
    // delay in use is shown. With a count that stands still, that figure may be out of date, and
    // the processor is asked to work one out.
    const auto delayMs = chunks != lastChunkCount ? audioProcessor.currentDelayMs.load()
                                                  : audioProcessor.delayMsAtLastTempo();
    lastChunkCount = chunks;
    auto text = ParameterTexts::timeText (delayMs);

    if (sync)
    {
        const auto& divisions = KasmoEchoProcessor::divisionNames();
        const auto division = static_cast<int> (state.getRawParameterValue ("division")->load());
        // An index outside the list leaves the name blank, and the time is still shown after the
        // gap.
        const auto name = juce::isPositiveAndBelow (division, divisions.size()) ? divisions[division] : juce::String();
        text = name + "   " + text;
    }

    const auto brightness = glowPerEchoLevel * audioProcessor.echoLevel.load() + glowBase;
    // The power lifts the lower part of the range: a raw value of 0.5 becomes about 0.574, and
    // with no echo sounding 0.88 of that, about 0.505.
    const auto warmTarget = juce::jlimit (0.0f, 1.0f, std::pow (state.getRawParameterValue ("warmth")->load(), glowCurve) * brightness);
    const auto driveTarget = juce::jlimit (0.0f, 1.0f, std::pow (state.getRawParameterValue ("drive")->load(), glowCurve) * brightness);

    auto newWarm = warmTarget;
    auto newDrive = driveTarget;

    // A glow below zero marks the first tick, which takes the targets as they are. One mark serves
    // for both glows, and as the targets are clamped to 0 and above it does not come back.
    if (warmGlow >= 0.0f)
    {
        newWarm = warmGlow + (warmTarget - warmGlow) * glowStep;
        newDrive = driveGlow + (driveTarget - driveGlow) * glowStep;
    }

    // On the first tick warmGlow is still -1, at least 1 away from any target, so the lamp is
    // certain to be repainted.
    const auto glowChanged = std::abs (newWarm - warmGlow) > glowRepaintThreshold
                             || std::abs (newDrive - driveGlow) > glowRepaintThreshold;
    warmGlow = newWarm;
    driveGlow = newDrive;

    // Comparing the finished text rather than the delay spares a repaint when a change is too
    // small to show in it.
    if (text != timeText)
    {
        timeText = text;
        repaint (timeArea.toNearestInt().expanded (readOutRepaintMargin));
    }

    if (glowChanged)
        repaint (lampArea.toNearestInt().expanded (lampRepaintMargin));

    presetBar.refresh();
}

// Draws from back to front, the background first because it covers the whole view; the child
// components are painted over the result afterwards.
void KasmoEchoView::paint (juce::Graphics& g)
{
    using namespace zavrin::look;

    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    g.setGradientFill (backgroundGradient (0.0f, h));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, h));

    g.setColour (juce::Colour (headerLineColour));
    g.fillRect (juce::Rectangle<float> (0.0f, headerLineY, w, 1.0f));

    // The gap between the title words is the first word's trailing letter
    // spacing plus a fixed step.
    const auto title = titleFont.make();
    g.setColour (juce::Colour (lightText));
    drawTextAt (g, "KASMO", title, titleX, titleBaseline, juce::Justification::left);

    g.setColour (juce::Colour (amber));
    // The gap after the first word is 34 * 0.42 = 14.28 for the letter spacing plus the fixed
    // 13.94, together 28.22 units.
    drawTextAt (g, "ECHO", title,
                titleX + visibleWidth ("KASMO", title) + titleFont.letterSpacing() + titleWordGap,
                titleBaseline, juce::Justification::left);

    g.setColour (juce::Colour (mutedGrey));
    drawTextAt (g, "WARM ANALOG DELAY", taglineFont.make(), taglineX, taglineBaseline, juce::Justification::left);

    g.setColour (juce::Colour (readOutFill));
    g.fillRoundedRectangle (timeArea, readOutCorner);
    g.setColour (juce::Colour (readOutOutline));
    // An outline is drawn centred on its rectangle; half a unit further in, a line one unit wide
    // stays within the filled area.
    g.drawRoundedRectangle (timeArea.reduced (0.5f), readOutCorner, 1.0f);
    g.setColour (juce::Colour (amber));
    drawTextAt (g, timeText, readOutFont.make(), timeArea.getCentreX(), timeArea.getY() + readOutBaseline,
                juce::Justification::horizontallyCentred);

    paintLamp (g);

    drawPanel (g, characterArea, panelTheme, "CHARACTER");
    drawPanel (g, modeArea, panelTheme, "MODE");

    g.setColour (juce::Colour (rowDividerColour));
    g.fillRect (juce::Rectangle<float> (36.0f, 300.0f, 574.0f, 1.0f));

    g.setColour (juce::Colour (footerDividerColour));
    g.fillRect (juce::Rectangle<float> (36.0f, h - 34.0f, w - 72.0f, 1.0f));

    paintMakersMark (g);

    // The gap between the footer words is the first word's trailing letter
    // spacing plus six tenths of an "A".
    const auto footerFirst = footerFirstFont.make();
    const auto footerBaseline = h - footerBaselineAboveBottom;
    g.setColour (juce::Colour (offWhite));
    drawTextAt (g, "MIRROWFEN", footerFirst, footerX, footerBaseline, juce::Justification::left);

    g.setColour (mirrowfenTeal);
    drawTextAt (g, "AUDIO", footerSecondFont.make(),
                footerX + visibleWidth ("MIRROWFEN", footerFirst) + footerFirstFont.letterSpacing()
                    + footerWordGapInLetters * visibleWidth ("A", footerFirst),
                footerBaseline, juce::Justification::left);
}

// Draws a ring, a soft glow and a core around one centre. Drive alone decides the colour, while
// the larger of the two glows decides the strength, so either one can light the lamp.
void KasmoEchoView::paintLamp (juce::Graphics& g) const
{
    // Drive moves the amber lamp at most 60 % of the way towards a rosier red.
    static constexpr float maximumDriveTint = 0.6f;
    static constexpr float restingHeat = 0.25f;
    static constexpr float ringRadius = 9.0f;
    static constexpr float glowRadius = 7.0f;
    static constexpr float coreRadius = 4.5f;
    static constexpr float glowAlpha = 0.18f;
    static constexpr float restingCoreAlpha = 0.35f;

    const auto cx = lampArea.getCentreX();
    const auto cy = lampArea.getCentreY();
    const auto square = [cx, cy] (float radius) { return juce::Rectangle<float> (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius); };

    const auto tint = juce::jlimit (0.0f, 1.0f, maximumDriveTint * driveGlow);
    const auto lamp = juce::Colour (amber).interpolatedWith (juce::Colour (rosyRed), tint);
    // Runs from 0.25 with both glows at 0 to 1 with either at full, so the lamp is never quite
    // out; a glow of 0.5 gives 0.625.
    const auto heat = restingHeat + (1.0f - restingHeat) * juce::jlimit (0.0f, 1.0f, juce::jmax (warmGlow, driveGlow));

    // The cast picks the overload that takes alpha as a byte, 89 of 255 or about 35 %; the ring
    // keeps it whatever the heat.
    g.setColour (lamp.withAlpha (static_cast<juce::uint8> (0x59)));
    g.drawEllipse (square (ringRadius), 1.0f);

    g.setColour (lamp.withAlpha (glowAlpha * heat));
    g.fillEllipse (square (glowRadius));

    // At the resting heat of 0.25 the core is at 0.35 + 0.65 * 0.25, about 51 % opacity, and at
    // full heat it is solid.
    g.setColour (lamp.withMultipliedAlpha (restingCoreAlpha + (1.0f - restingCoreAlpha) * juce::jmin (1.0f, heat)));
    g.fillEllipse (square (coreRadius));
}

// Draws the mark as two strokes through one transform, which shifts in the mark's own units, then
// scales, then moves to the footer: the ridge's first x, 6, becomes (6 - 2) * 11 / 48 + 40, about
// 40.9.
void KasmoEchoView::paintMakersMark (juce::Graphics& g) const
{
    // The mark is drawn in a space of about 100 × 100 units.
    const auto toWindow = juce::AffineTransform::translation (-2.0f, -16.0f)
                              .scaled (markScale)
                              .translated (markX, static_cast<float> (getHeight()) - markAboveBottom);
    const juce::PathStrokeType stroke (markStroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path ridge;
    ridge.startNewSubPath (6.0f, 66.0f);

    for (const auto& point : { juce::Point<float> (24.0f, 42.0f), { 34.0f, 52.0f }, { 52.0f, 22.0f }, { 70.0f, 50.0f }, { 78.0f, 42.0f }, { 94.0f, 62.0f } })
        ridge.lineTo (point);

    // The points are transformed before the stroke is made, so markStroke is a width in the
    // window's units and is not shrunk with the shape.
    ridge.applyTransform (toWindow);
    g.setColour (juce::Colour (offWhite));
    g.strokePath (ridge, stroke);

    juce::Path curve;
    // Starts on the ridge's last point, so that the two strokes join; move one and the other has
    // to follow.
    curve.startNewSubPath (94.0f, 62.0f);
    curve.cubicTo (70.0f, 64.0f, 46.0f, 60.0f, 40.0f, 70.0f);
    curve.cubicTo (34.0f, 80.0f, 60.0f, 82.0f, 52.0f, 94.0f);
    curve.applyTransform (toWindow);
    g.setColour (zavrin::look::mirrowfenTeal);
    g.strokePath (curve, stroke);
}
