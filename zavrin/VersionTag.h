#pragma once

#include "zavrin/UpdateCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zavrin
{

/**
    The small label that shows the plug-in's version, right-aligned in its
    bounds. When the shared update checker knows of a newer release it turns
    into the notice "v<version> available"; when the manifest also gave a
    downloads page, the notice is a link with a pointing hand, a tooltip and an
    underline on hover, and a click opens the page.

    It polls the checker once a second and never touches the network itself.
    Only http, https and mailto addresses made of plain characters are ever
    opened: the address comes from the network.

    Everything here runs on the message thread.
*/
class VersionTag : public juce::Component,
                   public juce::SettableTooltipClient,
                   public juce::Timer
{
public:
    /** What opens a downloads-page address; the default hands it to the system. */
    using LinkOpener = std::function<void (const juce::URL&)>;

    static constexpr int pollIntervalMs = 1000;
    static constexpr float idleNoticeAlpha = 0.8f;
    static constexpr float underlineThickness = 0.8f;
    static constexpr int hitMarginPx = 4;

    /** The tooltip while the notice is a link. */
    static const char* const linkTooltip;

    /** Takes the checker (creating it if no other tag holds it), shows the
        cached answer at once and starts polling. */
    VersionTag (juce::Colour versionColour, juce::Colour noticeColour, juce::Font font);

    ~VersionTag() override;

    /** The text drawn now: "v0.5.2", or the notice when a newer version is known. */
    juce::String getText() const;

    /** True while the notice offers a downloads page to open. */
    bool isLink() const noexcept;

    /** Replaces what opens addresses, so that no browser starts under test. */
    void setLinkOpener (LinkOpener opener);

    /** True for an address this tag is willing to open: http or https, or
        mailto (a bare e-mail address counts as mailto, as the system launcher
        treats it), made of printable ASCII with none of the characters that a
        shell still reads inside double quotes. */
    static bool isSafeToOpen (const juce::URL& address);

    //==============================================================================
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

    void timerCallback() override;

private:
    juce::String noticeText() const;
    float noticeWidth() const;

    juce::SharedResourcePointer<UpdateCheck> check;
    juce::Colour versionColour;
    juce::Colour noticeColour;
    juce::Font textFont;
    juce::String available;
    juce::String download;
    bool hovered = false;
    LinkOpener openLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionTag)
};

} // namespace zavrin
