/*
 * Checks the version tag by its state, its painted pixels and its reaction to mouse events passed
 * in directly. A CachedHome first writes the settings and then creates the shared checker, so the
 * tag built after it finds a known result. TagOnPanel places the tag on a parent that receives
 * whatever the tag lets through, and collects opened addresses in a list. Tests feed new manifests
 * to the checker and call the tag's timer callback by hand, so nothing waits for a message loop.
 * Expected positions come from measuring the text in the same font the tag is given.
 */
#include "update/UpdateSandbox.h"
#include "zavrin/VersionTag.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

using zavrin::UpdateCheck;
using zavrin::VersionTag;

namespace
{
const juce::Colour versionColour (0xffa0959f);
const juce::Colour noticeColour (0xfff3e6e1);
const juce::String downloads = "https://mirrowfen.audio/downloads";
constexpr int tagWidth = 300;
constexpr int tagHeight = 14;

// Used both for the tag and for measuring, so the extra kerning widens the painted text and the
// expected widths alike.
juce::Font tagFont()
{
    auto face = juce::Typeface::createSystemTypefaceFor (BinaryData::ReadexProRegular_ttf,
                                                         static_cast<size_t> (BinaryData::ReadexProRegular_ttfSize));
    auto font = juce::Font (face).withPointHeight (8.0f);
    font.setExtraKerningFactor (0.08f);
    return font;
}

float textWidth (const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (tagFont(), text, 0.0f, 0.0f);
    // A count of -1 takes in all glyphs from index 0, and true includes whitespace.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

// The press and the release share one position and time, so the event shows no movement by itself;
// the `dragged` flag alone marks it as a drag.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys(),
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &c, &c, now, p, now, 1, dragged };
}

juce::Image snapshot (VersionTag& tag)
{
    // A scale of 1 makes image pixels match component coordinates, which the row and column checks
    // rely on.
    return tag.createComponentSnapshot (tag.getLocalBounds(), true, 1.0f);
}

// Scans rows y0 up to but not including y1, and gives 0 when nothing is painted there.
int maxAlpha (const juce::Image& image, int y0, int y1)
{
    int most = 0;

    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            most = juce::jmax (most, static_cast<int> (image.getPixelAt (x, y).getAlpha()));

    return most;
}

/** The columns of one row that carry any paint. */
juce::Range<int> paintedColumns (const juce::Image& image, int y)
{
    // Start values outside the image let the first painted pixel set both ends, and `last` staying
    // at -1 means an empty row. Gaps are spanned: paint at columns 3 and 7 gives the range 3 to 8,
    // end exclusive.
    int first = image.getWidth(), last = -1;

    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt (x, y).getAlpha() > 0)
        {
            first = juce::jmin (first, x);
            last = x;
        }

    return last < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}

/** A tag on a parent of the same size, with everything it opens recorded. */
struct TagOnPanel
{
    explicit TagOnPanel (int width = tagWidth)
    {
        panel.setBounds (0, 0, width, tagHeight);
        // getComponentAt finds nothing in an invisible component, so without this the
        // click-through checks would get null instead of the panel.
        panel.setVisible (true);
        tag.setBounds (0, 0, width, tagHeight);
        panel.addAndMakeVisible (tag);
        // Replaces the real launch, so no browser starts. Passing true keeps the query parameters
        // in the recorded address.
        tag.setLinkOpener ([this] (const juce::URL& url) { opened.add (url.toString (true)); });
    }

    // Calls mouseUp directly and so skips the hit test; the tag gets the event even where a real
    // click would fall through. The y of 7 is the middle of the 14 px height.
    void click (float x, bool dragged = false)
    {
        const auto e = mouseAt (tag, { x, 7.0f }, dragged);
        tag.mouseUp (e);
    }

    // Declared before the tag, so the tag is destroyed first and detaches from a panel that still
    // exists.
    juce::Component panel;
    VersionTag tag { versionColour, noticeColour, tagFont() };
    juce::StringArray opened;
};

/** A private home whose cache holds `manifest` and whose last attempt was
    just now, so the shared checker starts no worker. */
struct CachedHome
{
    explicit CachedHome (std::optional<juce::String> manifest)
    {
        sandbox.writeSettings (juce::String (juce::Time::currentTimeMillis()), std::move (manifest));
        // Creating the first SharedResourcePointer constructs the checker, so the settings must be
        // on disk by now. A plain member would be built before this constructor's body ran; the
        // unique_ptr delays it.
        holder = std::make_unique<juce::SharedResourcePointer<UpdateCheck>>();
    }

    UpdateCheck& check() const { return holder->get(); }

    // Declared before the holder, so the holder's reference to the checker is dropped while the
    // environment still points into the sandbox.
    UpdateSandbox sandbox;
    std::unique_ptr<juce::SharedResourcePointer<UpdateCheck>> holder;
};
} // namespace

TEST (VersionTag, WithoutUpdateShowsVersionAndLetsClicksThrough)
{
    // With nullopt the settings hold an attempt time but no cached manifest, so there is no update
    // to announce.
    const CachedHome home (std::nullopt);
    TagOnPanel t;

    EXPECT_EQ (t.tag.getText(), "v0.5.2");
    EXPECT_FALSE (t.tag.isLink());
    EXPECT_EQ (t.tag.getTooltip(), "");
    EXPECT_TRUE (t.tag.getMouseCursor() == juce::MouseCursor::NormalCursor);

    // Left edge, middle and right edge: even over the visible text the panel, not the tag, must be
    // found.
    for (int x : { 0, tagWidth / 2, tagWidth - 1 })
    {
        EXPECT_FALSE (t.tag.hitTest (x, 7));
        EXPECT_EQ (t.panel.getComponentAt (x, 7), &t.panel) << x;
    }

    // Right-aligned in the version colour.
    const auto image = snapshot (t.tag);
    const auto columns = paintedColumns (image, 7);
    // The range end is exclusive, so paint in the last column gives 300; 298 leaves room for the
    // last glyph's side bearing.
    EXPECT_GE (columns.getEnd(), tagWidth - 2);
    EXPECT_NEAR (columns.getLength(), textWidth ("v0.5.2"), 3.0f);

    // A default Colour is fully transparent, so any painted pixel replaces it. Glyph edges are
    // blended with low alpha; the most opaque pixel comes closest to the pure text colour.
    juce::Colour strongest;
    for (int x = columns.getStart(); x < columns.getEnd(); ++x)
        for (int y = 0; y < tagHeight; ++y)
            if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                strongest = image.getPixelAt (x, y);

    EXPECT_NEAR (strongest.getRed(), versionColour.getRed(), 3);
    EXPECT_NEAR (strongest.getGreen(), versionColour.getGreen(), 3);
    EXPECT_NEAR (strongest.getBlue(), versionColour.getBlue(), 3);
}

TEST (VersionTag, CachedUpdateShowsALinkFromTheFirstPaint)
{
    const CachedHome home (UpdateSandbox::manifest ("0.6.0", downloads));
    TagOnPanel t;

    // No timer callback has run yet, so the notice must come from the cache during construction.
    EXPECT_EQ (t.tag.getText(), "v0.6.0 available");
    EXPECT_TRUE (t.tag.isLink());
    EXPECT_EQ (t.tag.getTooltip(), "A newer version is available. Click to open the downloads page.");
    EXPECT_TRUE (t.tag.getMouseCursor() == juce::MouseCursor::PointingHandCursor);

    // The text plus 4 px to its left takes the mouse, over the full height.
    const auto edge = static_cast<float> (tagWidth) - textWidth ("v0.6.0 available") - 4.0f;
    // The first whole column inside the hit area. For a text 80.5 px wide the edge is 300 - 80.5 -
    // 4 = 215.5, so column 216 hits and 215 does not.
    const auto firstIn = static_cast<int> (std::ceil (edge));

    for (int y : { 0, 7, tagHeight - 1 })
    {
        EXPECT_TRUE (t.tag.hitTest (firstIn, y));
        EXPECT_TRUE (t.tag.hitTest (tagWidth - 1, y));
        EXPECT_FALSE (t.tag.hitTest (firstIn - 1, y));
    }

    EXPECT_EQ (t.panel.getComponentAt (tagWidth - 5, 7), &t.tag);
    EXPECT_EQ (t.panel.getComponentAt (firstIn - 1, 7), &t.panel);
}

TEST (VersionTag, HoverBringsFullAlphaAndAnUnderline)
{
    const CachedHome home (UpdateSandbox::manifest ("0.6.0", downloads));
    TagOnPanel t;

    const auto tw = textWidth ("v0.6.0 available");
    const auto underlineRow = tagHeight / 2 + static_cast<int> (tagFont().getHeight()) / 2; // 12 for the 10 px font

    const auto idle = snapshot (t.tag);
    // The hover state is driven by enter and exit events, so each snapshot is taken between them,
    // without moving the real pointer.
    t.tag.mouseEnter (mouseAt (t.tag, { tagWidth - 5.0f, 7.0f }, false));
    const auto hovered = snapshot (t.tag);
    t.tag.mouseExit (mouseAt (t.tag, { 0.0f, 7.0f }, false));
    const auto left = snapshot (t.tag);

    // The text at 0xcc until hovered.
    const auto idleAlpha = maxAlpha (idle, 0, underlineRow);
    const auto hoverAlpha = maxAlpha (hovered, 0, underlineRow);
    // Idle alpha 0xcc is 204 of 255, which is 0.8; taking the ratio cancels whatever the glyph
    // coverage does to both pictures.
    EXPECT_NEAR (static_cast<double> (idleAlpha) / hoverAlpha, 0.8, 0.02);

    // The underline: 0.8 px under the text, as wide as the text.
    EXPECT_TRUE (paintedColumns (idle, underlineRow).isEmpty());
    const auto line = paintedColumns (hovered, underlineRow);
    EXPECT_NEAR (line.getLength(), tw, 1.5f);
    EXPECT_GE (line.getEnd(), tagWidth - 1);
    EXPECT_NEAR (hovered.getPixelAt (tagWidth - 3, underlineRow).getAlpha(), 0.8 * 255, 3);
    EXPECT_TRUE (paintedColumns (hovered, underlineRow + 1).isEmpty());

    // Leaving restores the idle picture.
    EXPECT_EQ (maxAlpha (left, 0, tagHeight), maxAlpha (idle, 0, tagHeight));
    EXPECT_TRUE (paintedColumns (left, underlineRow).isEmpty());
}

TEST (VersionTag, PlainClickOpensTheDownloadsPageButADragDoesNot)
{
    const CachedHome home (UpdateSandbox::manifest ("0.6.0", downloads));
    TagOnPanel t;

    // The drag comes first, so the exact one-entry list below also proves that it opened nothing.
    t.click (tagWidth - 5.0f, true);
    EXPECT_TRUE (t.opened.isEmpty());

    t.click (tagWidth - 5.0f);
    EXPECT_EQ (t.opened, juce::StringArray (downloads));
}

TEST (VersionTag, FollowsTheCheckerOnItsNextPoll)
{
    const CachedHome home (std::nullopt);
    TagOnPanel t;
    ASSERT_EQ (t.tag.getText(), "v0.5.2");

    // A fresh result shows on the next poll.
    home.check().apply (UpdateSandbox::manifest ("0.6.0", downloads));
    // Applying a manifest changes the checker only; the tag keeps its old text until its timer
    // callback runs.
    EXPECT_EQ (t.tag.getText(), "v0.5.2");
    t.tag.timerCallback();
    EXPECT_EQ (t.tag.getText(), "v0.6.0 available");
    EXPECT_TRUE (t.tag.isLink());

    // A new address alone is not taken over.
    home.check().apply (UpdateSandbox::manifest ("0.6.0", "https://elsewhere.example/"));
    t.tag.timerCallback();
    // The version is still 0.6.0, so the tag keeps the address it took with that version, and the
    // click records the first one.
    t.click (tagWidth - 5.0f);
    EXPECT_EQ (t.opened, juce::StringArray (downloads));

    // No newer version any more: back to the plain version.
    home.check().apply (UpdateSandbox::manifest ("0.5.2", downloads));
    // 0.5.2 equals the running version, and an equal version does not count as newer.
    t.tag.timerCallback();
    EXPECT_EQ (t.tag.getText(), "v0.5.2");
    EXPECT_FALSE (t.tag.hitTest (tagWidth - 1, 7));
    EXPECT_EQ (t.tag.getTooltip(), "");

    // A notice without an address: it hovers but offers no link.
    home.check().apply (UpdateSandbox::manifest ("0.7.0"));
    t.tag.timerCallback();
    EXPECT_EQ (t.tag.getText(), "v0.7.0 available");
    EXPECT_FALSE (t.tag.isLink());
    EXPECT_TRUE (t.tag.hitTest (tagWidth - 1, 7));
    EXPECT_EQ (t.tag.getTooltip(), "");
    EXPECT_TRUE (t.tag.getMouseCursor() == juce::MouseCursor::NormalCursor);
    t.click (tagWidth - 5.0f);
    // The one entry is from the earlier click; this click added none.
    EXPECT_EQ (t.opened.size(), 1);
}

TEST (VersionTag, OpensOnlyWebAndMailAddressesWithPlainCharacters)
{
    const CachedHome home (std::nullopt);
    TagOnPanel t;

    struct Case
    {
        juce::String address;
        bool opens;
    };

    // The accepted cases come first and show that the scheme's case is ignored and that a bare
    // mail address passes. Then come refused schemes and a bare path, a scheme with nothing after
    // it, and web addresses containing shell characters, a backslash or spaces.
    const Case cases[] = {
        { "https://mirrowfen.audio/downloads", true },
        { "http://mirrowfen.audio/downloads?from=kasmo&v=0.5.2", true },
        { "HTTPS://MIRROWFEN.AUDIO/", true },
        { "mailto:support@mirrowfen.audio", true },
        { "support@mirrowfen.audio", true }, // launched as mailto by the system
        { "file:///usr/bin/xterm", false },
        { "/usr/bin/xterm", false },
        { "javascript:alert(1)", false },
        { "ftp://mirrowfen.audio/kasmo.zip", false },
        { "smb://mirrowfen.audio/share", false },
        { "https:", false },
        { "https://mirrowfen.audio/$(id)", false },
        { "https://mirrowfen.audio/${HOME}", false },
        { "https://mirrowfen.audio/`id`", false },
        { "https://mirrowfen.audio/\"; rm -rf ~; \"", false },
        { "https://mirrowfen.audio/a\\b", false },
        { "https://mirrowfen.audio/a b", false },
        { " https://mirrowfen.audio/", false },
    };

    int round = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        t.opened.clear();

        // A new version each time, so the tag takes the new address.
        auto object = std::make_unique<juce::DynamicObject>();
        // Runs from 0.6.1 to 0.6.18. With a repeated version the tag would keep the previous
        // case's address and the result would belong to the wrong row.
        object->setProperty ("Kasmo Echo", "0.6." + juce::String (++round));
        object->setProperty ("download", c.address);
        home.check().apply (juce::JSON::toString (juce::var (object.release())));
        t.tag.timerCallback();
        // Even a refused address makes the tag a link; the filter acts on the click, not on the
        // display.
        ASSERT_TRUE (t.tag.isLink());

        t.click (tagWidth - 5.0f);
        EXPECT_EQ (t.opened.size(), c.opens ? 1 : 0);
        // The static check must give the same verdict as the click, so the two cannot drift apart.
        EXPECT_EQ (VersionTag::isSafeToOpen (juce::URL (c.address)), c.opens);
    }
}

TEST (VersionTag, NoticeWiderThanTheTagIsShortenedButMeasuredWhole)
{
    const CachedHome home (UpdateSandbox::manifest ("0.6.0", downloads));
    constexpr int narrow = 40;
    TagOnPanel t (narrow);
    // Guards the premise: if the notice fitted into 40 px, the checks below would pass without
    // testing the overflow.
    ASSERT_GT (textWidth ("v0.6.0 available"), static_cast<float> (narrow));

    // The hit test and the underline use the full text width, so both reach
    // the left edge.
    EXPECT_TRUE (t.tag.hitTest (0, 7));
    t.tag.mouseEnter (mouseAt (t.tag, { 1.0f, 7.0f }, false));
    const auto image = snapshot (t.tag);
    // Row 12 is the underline row, 14 / 2 plus half of the 10 px font height.
    const auto line = paintedColumns (image, 12);
    // The full-width line would start left of 0; the component clips it to columns 0 to 39.
    EXPECT_EQ (line.getStart(), 0);
    EXPECT_EQ (line.getEnd(), narrow);

    // The shortened text must still leave some paint at mid-height.
    EXPECT_FALSE (paintedColumns (image, 7).isEmpty());
}
