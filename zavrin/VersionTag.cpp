/*
 * Draws a right-aligned version label that turns into an update notice, and into a link when an
 * address came with it. A timer on the message thread copies the shared checker's answer into
 * `available` and `download`; painting, hit testing and clicks read those copies, so they agree
 * with each other between two ticks. A click passes its address through isSafeToOpen before the
 * opener gets it.
 */
#include "zavrin/VersionTag.h"

namespace zavrin
{

const char* const VersionTag::linkTooltip = "A newer version is available. Click to open the downloads page.";

VersionTag::VersionTag (juce::Colour versionColourToUse, juce::Colour noticeColourToUse, juce::Font font)
    : versionColour (versionColourToUse),
      noticeColour (noticeColourToUse),
      textFont (std::move (font)),
      openLink ([] (const juce::URL& url) { url.launchInDefaultBrowser(); })
{
    // Needed here because the first timerCallback returns early when no update is known, leaving
    // the mouse settings untouched.
    setInterceptsMouseClicks (false, false);
    startTimer (pollIntervalMs);
    // Called directly so that a cached answer shows at once, not after the first interval.
    timerCallback();
}

VersionTag::~VersionTag() = default;

juce::String VersionTag::getText() const
{
    return available.isEmpty() ? "v" + UpdateCheck::getOwnVersion() : noticeText();
}

bool VersionTag::isLink() const noexcept
{
    return available.isNotEmpty() && download.isNotEmpty();
}

// An empty opener is allowed: clicks then do nothing.
void VersionTag::setLinkOpener (LinkOpener opener)
{
    openLink = std::move (opener);
}

bool VersionTag::isSafeToOpen (const juce::URL& address)
{
    // The same text that juce::URL::launchInDefaultBrowser hands to the system.
    auto text = address.toString (true);

    if (text.containsChar ('@') && ! text.containsChar (':'))
        text = "mailto:" + text;

    // The system launcher passes the address to a shell inside double quotes,
    // where quotes, backquotes, dollars and backslashes still act.
    for (auto c : text)
        if (c <= ' ' || c > '~' || c == '"' || c == '`' || c == '$' || c == '\\')
            return false;

    const auto colon = text.indexOfChar (':');

    // Refuses both no colon (-1) and an empty scheme (0).
    if (colon <= 0)
        return false;

    const auto scheme = text.substring (0, colon).toLowerCase();
    const auto rest = text.substring (colon + 1);

    if (scheme == "http" || scheme == "https")
        return rest.startsWith ("//") && rest.length() > 2;

    return scheme == "mailto" && rest.isNotEmpty();
}

//==============================================================================
void VersionTag::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void VersionTag::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void VersionTag::mouseUp (const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown() || download.isEmpty())
        return;

    const juce::URL url (download);

    if (isSafeToOpen (url) && openLink != nullptr)
        openLink (url);
}

bool VersionTag::hitTest (int x, int)
{
    if (available.isEmpty())
        return false;

    // Only x counts: in a tag 200 wide with a 120-wide notice, clicks land from x = 76 on, at any
    // height.
    return static_cast<float> (x) >= static_cast<float> (getWidth()) - noticeWidth() - static_cast<float> (hitMarginPx);
}

void VersionTag::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setFont (textFont);

    if (available.isEmpty())
    {
        g.setColour (versionColour);
        g.drawText (getText(), bounds, juce::Justification::centredRight, true);
        return;
    }

    g.setColour (noticeColour.withAlpha (hovered ? 1.0f : idleNoticeAlpha));
    g.drawText (noticeText(), bounds, juce::Justification::centredRight, true);

    if (hovered)
    {
        const auto tw = noticeWidth();
        const auto fh = textFont.getHeight();
        // The line starts half a font height below the middle: at y = 17 for a height of 20 and a
        // 14-high font.
        g.fillRect (juce::Rectangle<float> (bounds.getWidth() - tw, bounds.getHeight() / 2.0f + fh / 2.0f, tw, underlineThickness));
    }
}

void VersionTag::timerCallback()
{
    const auto version = check->getAvailableVersion();
    const auto address = check->getDownloadUrl();

    // A new address alone is not taken over: the link stays with its version.
    if (version == available)
        return;

    // An empty version is taken over too, which brings back the plain label and drops the link.
    available = version;
    download = address;

    const auto link = isLink();
    setInterceptsMouseClicks (link, false);
    setMouseCursor (link ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    setTooltip (link ? juce::String (linkTooltip) : juce::String());
    repaint();
}

//==============================================================================
juce::String VersionTag::noticeText() const
{
    return "v" + available + " available";
}

float VersionTag::noticeWidth() const
{
    // Measured afresh each time; the text changes at most once a second.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (textFont, noticeText(), 0.0f, 0.0f);
    // A count of -1 takes in all glyphs from the first on.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

} // namespace zavrin
