#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace zavrin
{

/**
    The scale of the user's desktop, as a plug-in's window on Linux can know
    it. The framework scales a plug-in's window only when the host asks, so
    a window that should match a scaled desktop looks for itself, in the
    places the user's toolkits look, first found wins:

    1. GDK_SCALE, the whole-window scale GTK takes from the environment over
       every desktop setting: GTK hosts (jalv, Reaper, suil's wrappers) obey it.
       GTK reads it as a whole number ("1.5" is 1, anything unreadable 1), and
       so it is read here, so that the window and its host agree.
    2. QT_SCALE_FACTOR, Qt's counterpart, for Qt hosts (Carla, Qtractor).
    3. The desktop's XSETTINGS, which GNOME, Xfce, MATE and Cinnamon publish
       to every GTK application: the larger of Gdk/WindowScalingFactor (the
       whole-window scale) and Xft/DPI over 96 (the font scale, which GNOME
       multiplies by the window scale and Xfce uses alone for fractional
       scales).
    4. The X resource Xft.dpi over 96, which KDE Plasma, xrdb and the tiling
       window managers' users set.
    5. Otherwise 1.

    GDK_DPI_SCALE is left out: it scales GTK's text only, and is most often
    set below 1 to undo the font scale of Xft.dpi on a desktop already scaled
    by GDK_SCALE, which would shrink the window instead. Nor are monitors'
    physical sizes read: they are often wrong, and no toolkit above uses them.

    Past GDK_SCALE, anything that is not a finite positive number skips to
    the next source;
    the window's range is applied by WindowScale. Elsewhere than on Linux the
    system scales windows itself and this is always 1.

    Message thread (it reads the environment and asks the X server).
*/
class DesktopScale
{
public:
    /** What each source says, as found. */
    struct Sources
    {
        juce::String gdkScale;                  ///< GDK_SCALE
        juce::String qtScaleFactor;             ///< QT_SCALE_FACTOR
        std::optional<int> windowScalingFactor; ///< XSETTINGS Gdk/WindowScalingFactor
        std::optional<int> xftDpiSetting;       ///< XSETTINGS Xft/DPI, in 1024ths of a dot per inch
        juce::String xftDpiResource;            ///< the X resource Xft.dpi
    };

    /** The scale that the first usable source gives, or 1. */
    static double fromSources (const Sources& sources);

    /** The sources of this process: its environment and, on X11, the
        display's XSETTINGS and resources (none when there is no display). */
    static Sources read();

    /** fromSources (read ()). */
    static double find();

    /** The desktop's scale as this process finds it: read once per process,
        on a thread of its own, the first time anyone asks. Waits at most
        maxWait for that read; nothing when it has not ended by then (a
        display that does not answer never holds up the caller), and the
        scale on a later call once it has. Any thread. */
    static std::optional<double> readOnce (int maxWaitMs);

    /** Fills in the two XSETTINGS of interest from the property that an
        XSETTINGS manager publishes; a property that is truncated, of an
        unknown byte order or with bad lengths leaves them as they are. */
    static void readXSettings (const void* data, size_t numBytes, Sources& sources);

    /** The value of Xft.dpi in a resource database's text, or an empty string. */
    static juce::String findXftDpi (const juce::String& resources);
};

} // namespace zavrin
