/*
 * Supplies the fonts and paints the text, panels and knobs of one visual style. useFontFiles()
 * stores the font files in a process-wide family behind a mutex; face() parses them on first use,
 * and font() sizes and tracks the result. Until files are given, face() falls back to the
 * framework's default typeface. Text is measured without the tracking after its last glyph, so
 * that centred and right-aligned lines sit true, and drawPanel() places its title the same way.
 * drawKnob() works from geometry and colours alone.
 */
#include "zavrin/Look.h"

#include <array>
#include <mutex>

namespace zavrin::look
{

const juce::Colour mirrowfenTeal { 0xff6fb1bc };

namespace
{
/** The files handed in, and the faces made from them on first use. */
struct Family
{
    std::mutex lock;
    bool given = false;
    FontFiles files;
    std::array<juce::Typeface::Ptr, 4> faces;
};

Family& family()
{
    static Family f;
    return f;
}

juce::Rectangle<float> circle (float cx, float cy, float radius)
{
    return { cx - radius, cy - radius, 2.0f * radius, 2.0f * radius };
}

// Factors above 1 are capped at opaque: an alpha of 96 times 3 gives 288, stored as 255. Without
// the cap the cast to eight bits would wrap round.
juce::Colour withScaledAlpha (juce::Colour c, float factor)
{
    const auto alpha = juce::jmin (255, juce::roundToInt (static_cast<float> (c.getAlpha()) * factor));
    return c.withAlpha (static_cast<juce::uint8> (alpha));
}

// Undoes the division in font(): the factor times the height is the tracking times the point size
// again. For a panel's title that is 0.126 * 9.69, about 1.22 units.
float trailingTracking (const juce::Font& f)
{
    return f.getExtraKerningFactor() * f.getHeight();
}

float visibleWidthOf (const juce::GlyphArrangement& line, const juce::Font& f)
{
    // The range 0 to -1 means every glyph, and true counts whitespace too. Empty text would come
    // out negative with positive tracking, hence the floor at zero.
    return juce::jmax (0.0f, line.getBoundingBox (0, -1, true).getWidth() - trailingTracking (f));
}
} // namespace

void useFontFiles (const FontFiles& files)
{
    auto& f = family();
    const std::lock_guard<std::mutex> hold (f.lock);

    // The first call wins; later ones are ignored, so faces already made never disagree with the
    // stored files.
    if (! f.given)
    {
        f.files = files;
        f.given = true;
    }
}

juce::Typeface::Ptr face (Weight weight)
{
    auto& f = family();
    const std::lock_guard<std::mutex> hold (f.lock);

    // The default face is not stored, so a call made after the files arrive gets the real one.
    if (! f.given)
        return juce::Font::getDefaultTypefaceForFont (juce::Font());

    // All four faces are parsed together on the first call, each exactly once.
    if (f.faces[0] == nullptr)
    {
        // The order here must follow the numeric values of Weight, which index the array below.
        // The lock is held throughout the parsing, so two threads cannot both do it.
        const FontFiles::File* files[] = { &f.files.extraLight, &f.files.light, &f.files.regular, &f.files.medium };

        for (size_t i = 0; i < f.faces.size(); ++i)
            f.faces[i] = juce::Typeface::createSystemTypefaceFor (files[i]->data, files[i]->size);
    }

    return f.faces[static_cast<size_t> (weight)];
}

juce::Font font (float size, Weight weight, float tracking)
{
    // withPointHeight turns the em size into JUCE's ascent-plus-descent height.
    auto f = juce::Font (face (weight)).withPointHeight (size);

    // JUCE adds the kerning factor times the height after every glyph.
    if (tracking != 0.0f)
        f.setExtraKerningFactor (tracking * size / f.getHeight());

    return f;
}

// Chooses one font for the whole text: a single character that the preferred face lacks moves all
// of it to the default sans serif at the same height. That font is plain and has no tracking.
juce::Font fontFor (const juce::String& text, const juce::Font& preferred)
{
    auto* typeface = preferred.getTypefacePtr().get();

    if (typeface == nullptr)
        return preferred;

    // A face without a character draws its "missing" glyph: the outline it
    // gives for a code point no font has.
    const auto outlineOf = [typeface] (juce::juce_wchar c) {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
        juce::Path outline;

        if (! glyphs.isEmpty())
            typeface->getOutlineForGlyph (glyphs.getFirst(), outline);

        return outline.toString();
    };

    // Outlines are compared as strings, so a character counts as missing when it draws exactly
    // what this code point draws.
    const auto missing = outlineOf (0x10fffd);

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        // Whitespace is skipped because its blank outline would match a face whose missing glyph
        // is blank too.
        if (! juce::CharacterFunctions::isWhitespace (c) && outlineOf (c) == missing)
            return juce::Font (juce::Font::getDefaultSansSerifFontName(), preferred.getHeight(), juce::Font::plain);
    }

    return preferred;
}

float visibleWidth (const juce::String& text, const juce::Font& fontToUse)
{
    juce::GlyphArrangement line;
    line.addLineOfText (fontToUse, text, 0.0f, 0.0f);
    return visibleWidthOf (line, fontToUse);
}

void drawTextAt (juce::Graphics& g, const juce::String& text, const juce::Font& fontToUse,
                 float x, float y, juce::Justification justification)
{
    juce::GlyphArrangement line;
    line.addLineOfText (fontToUse, text, 0.0f, 0.0f);

    if (line.getNumGlyphs() == 0)
        return;

    const auto width = visibleWidthOf (line, fontToUse);
    auto left = x;

    // With x at 100 and a visible width of 30, centred text starts at 85 and right-aligned text at
    // 70; other justifications start at x.
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        left = x - width * 0.5f;
    else if (justification.testFlags (juce::Justification::right))
        left = x - width;

    // The line was laid out at the origin, so this move by an offset puts its start at left and
    // its baseline at y.
    line.moveRangeOfGlyphs (0, -1, left, y);
    line.draw (g, juce::AffineTransform());
}

void drawPanel (juce::Graphics& g, juce::Rectangle<float> bounds, const Theme& theme,
                const juce::String& title, float cornerRadius)
{
    static constexpr float shadowDrop = 3.5f;
    // Half the edge's thickness, so the outer side of the stroke falls on the panel's bounds.
    static constexpr float edgeInset = 0.45f;
    static constexpr float edgeThickness = 0.9f;
    static constexpr float highlightInset = 10.0f;
    static constexpr float titleSize = 9.69f;
    static constexpr float titleTracking = 0.126f;
    static constexpr float titleX = 14.0f;
    static constexpr float titleBaseline = 18.0f;

    // The shadow's three layers share one colour, so it darkens towards the panel.
    g.setColour (juce::Colour (0x1e000000));
    // Dropped by 3.5 and grown by up to 6, the shadow reaches 9.5 below the bounds, 2.5 above and
    // 6 to each side. The drawing area needs that room or the shadow is clipped.
    const auto shadow = bounds.translated (0.0f, shadowDrop);

    // The corner radius grows with each layer, which keeps the rounded corners concentric.
    for (const auto grow : { 6.0f, 4.0f, 2.0f })
        g.fillRoundedRectangle (shadow.expanded (grow), cornerRadius + grow);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x16ffffff), bounds.getX(), bounds.getY(),
                                             juce::Colour (0x0affffff), bounds.getX(), bounds.getBottom(),
                                             false));
    g.fillRoundedRectangle (bounds, cornerRadius);

    g.setColour (juce::Colour (0x1cffffff));
    g.drawRoundedRectangle (bounds.reduced (edgeInset), cornerRadius, edgeThickness);

    g.setColour (juce::Colour (0x1affffff));
    // Panels narrower than 20 would give a negative width, so the highlight shrinks to nothing
    // there.
    g.fillRect (juce::Rectangle<float> (bounds.getX() + highlightInset, bounds.getY() + 1.0f,
                                        juce::jmax (0.0f, bounds.getWidth() - 2.0f * highlightInset), 1.0f));

    if (title.isNotEmpty())
    {
        // This replaces the theme colour's own alpha with 80 per cent. The cast picks the
        // eight-bit overload of withAlpha; a plain int would be ambiguous with the float one.
        g.setColour (theme.text.withAlpha (static_cast<juce::uint8> (0xcc)));
        drawTextAt (g, title, font (titleSize, Weight::Medium, titleTracking),
                    bounds.getX() + titleX, bounds.getY() + titleBaseline, juce::Justification::left);
    }
}

void drawKnob (juce::Graphics& g, juce::Rectangle<float> bounds, float proportion,
               float startAngle, float endAngle, juce::Colour accent, const KnobStyle& style,
               float bodyInset, bool withShadow)
{
    // The nominal radius leaves room for the arc outside the body.
    static constexpr float boundsPerRadius = 1.42f;
    static constexpr float arcScale = 1.16f;
    static constexpr float minimumArcWidth = 1.6f;
    static constexpr float minimumValueProportion = 0.005f;
    static constexpr float pointerDistance = 0.68f;

    const auto cx = bounds.getCentreX();
    const auto cy = bounds.getCentreY();
    // Bounds of 142 by 142 give 71 / 1.42 = 50. The arc then has radius 58 and width 3.5, so it
    // ends at 59.75, inside the half-width of 71.
    const auto nominal = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.5f / boundsPerRadius;
    const auto arcRadius = arcScale * nominal;
    const juce::PathStrokeType arcStroke (juce::jmax (0.07f * nominal, minimumArcWidth),
                                          juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, startAngle, endAngle, true);
    g.setColour (style.track);
    g.strokePath (track, arcStroke);

    // Angles run clockwise from twelve o'clock, in radians. From -2.4 to 2.4, a proportion of 0.75
    // gives 1.2. The proportion is not clamped here, so callers keep it within 0 to 1.
    const auto valueAngle = startAngle + proportion * (endAngle - startAngle);

    // The stroke has rounded ends, so even an arc of almost no length would show as a dot at the
    // start.
    if (proportion > minimumValueProportion)
    {
        juce::Path value;
        value.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, startAngle, valueAngle, true);
        g.setColour (accent);
        g.strokePath (value, arcStroke);
    }

    const auto r = nominal - bodyInset;

    if (withShadow)
    {
        const auto step = juce::jmax (0.05f * nominal, 1.0f);
        const auto shadowY = cy + 0.07f * nominal;
        g.setColour (juce::Colour (0x21000000));

        // Largest first: at a nominal radius of 50 the step is 2.5, and the circles extend 7.5, 5
        // and 2.5 beyond the body. Their overlap darkens the shadow towards it.
        for (const auto steps : { 3.0f, 2.0f, 1.0f })
            g.fillEllipse (circle (cx, shadowY, r + steps * step));
    }

    // One body colour gives both ends of the gradient: three times its alpha at the top, half at
    // the bottom.
    g.setGradientFill (juce::ColourGradient (withScaledAlpha (style.body, 3.0f), cx, cy - r,
                                             withScaledAlpha (style.body, 0.5f), cx, cy + r,
                                             false));
    g.fillEllipse (circle (cx, cy, r));

    g.setColour (juce::Colour (0x1cffffff));
    g.drawEllipse (circle (cx, cy, r - 0.5f), 0.9f);

    g.setColour (accent);
    // Sine for x and minus cosine for y match the arc's angles, as y grows downwards: angle 0 puts
    // the dot straight above the centre.
    g.fillEllipse (circle (cx + pointerDistance * r * std::sin (valueAngle),
                           cy - pointerDistance * r * std::cos (valueAngle),
                           juce::jmax (0.11f * nominal, 2.0f)));
}

} // namespace zavrin::look
