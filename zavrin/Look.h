#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The maker's drawing kit: one typeface family at four weights, single-line
    text placed at a point, a shadowed panel and a rotary knob.

    Everything here is called on the message thread, almost always from paint
    code. None of the drawing routines saves or restores the graphics context:
    drawTextAt draws with the caller's colour, drawPanel and drawKnob set their
    own colours and leave the last one set.
*/
namespace zavrin::look
{

/** The four embedded weights of the Readex Pro family. */
enum class Weight
{
    ExtraLight = 0,
    Light = 1,
    Regular = 2,
    Medium = 3
};

/** The colours of a drawn knob that do not depend on the control. */
struct KnobStyle
{
    /** The arc that shows the knob's whole sweep. */
    juce::Colour track;
    /** Base colour of the body's vertical gradient; both ends scale its alpha. */
    juce::Colour body;
};

/** The colours that panels are drawn with. */
struct Theme
{
    /** Colour of panel titles (drawn at alpha 0xcc). */
    juce::Colour text;
};

/** The maker's teal, shared by every file that draws the brand mark. */
extern const juce::Colour mirrowfenTeal;

/** The family's four font files, as a product embeds them: the kit holds
    no fonts of its own. */
struct FontFiles
{
    struct File
    {
        const void* data = nullptr;
        size_t size = 0;
    };

    File extraLight, light, regular, medium;
};

/** Hands the kit the family's files, which must stay in memory for the
    process's life (embedded data does). The first call wins; make it before
    anything is drawn. Any thread. */
void useFontFiles (const FontFiles& files);

/** The cached typeface of a weight. The first call after useFontFiles
    parses all four files at once; it is safe against concurrent first calls.
    Before useFontFiles, the system's default face stands in. */
juce::Typeface::Ptr face (Weight weight);

/** A font of the kit's family.

    @param size      the em size (point height) in pixels, not JUCE's line height:
                     the resulting font's getHeight() is 1.25 × size
    @param weight    the face
    @param tracking  extra space after every glyph, as a fraction of size (0 for none)

    A new font is built on every call; only the typefaces are cached.
*/
juce::Font font (float size, Weight weight, float tracking);

/** The font to draw a text that may come from a user (a name typed in any
    script) with: the one given when its typeface has every character of the
    text, else the system's sans-serif face at the same height, so that a
    character the kit's faces lack shows as itself rather than as a box. */
juce::Font fontFor (const juce::String& text, const juce::Font& preferred);

/** The width of a single line of text as the kit places it: the laid-out line
    with trailing whitespace, minus the tracking that follows its last glyph,
    never below 0. */
float visibleWidth (const juce::String& text, const juce::Font& fontToUse);

/** Draws one line of text in the current colour with its baseline at y.

    x is the left edge, the right edge or the centre of the visible text, as
    the justification's horizontal flag says (left, right or horizontallyCentred);
    the vertical flags are ignored. Tracked text is placed by its visible
    extent, so a centred label stays centred when tracking is added.
*/
void drawTextAt (juce::Graphics& g, const juce::String& text, const juce::Font& fontToUse,
                 float x, float y, juce::Justification justification);

/** Draws a rounded panel with a soft drop shadow filling bounds, with the title
    (if not empty) in its top-left corner.

    @param cornerRadius  the face's corner radius; the shadow layers round 2, 4
                         and 6 px more. Every panel of the plug-in uses 10.
*/
void drawPanel (juce::Graphics& g, juce::Rectangle<float> bounds, const Theme& theme,
                const juce::String& title, float cornerRadius = 10.0f);

/** Draws a rotary knob centred in bounds: a track arc, a value arc up to the
    proportion, a shaded body with a rim and a pointer dot.

    Angles are in radians, clockwise from 12 o'clock.

    @param bodyInset   how far the body's edge lies inside the nominal radius, in
                       pixels; every knob of the plug-in uses 2
    @param withShadow  whether the body casts its soft shadow; every knob of the
                       plug-in has one
*/
void drawKnob (juce::Graphics& g, juce::Rectangle<float> bounds, float proportion,
               float startAngle, float endAngle, juce::Colour accent, const KnobStyle& style,
               float bodyInset = 2.0f, bool withShadow = true);

} // namespace zavrin::look
