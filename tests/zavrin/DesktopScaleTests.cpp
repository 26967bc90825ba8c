/*
 * Checks without a display how a scale is chosen from its sources, how those sources are read from
 * the bytes of an XSETTINGS property, and how Xft.dpi is found in the resource text. A small
 * builder writes the property and keeps its count in step with each setting added, so it is whole
 * at any point of a chain. Broken properties are then made from a whole one, by cutting it short
 * or by overwriting a byte at a known offset.
 */
#include "zavrin/DesktopScale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using zavrin::DesktopScale;

namespace
{
/** An XSETTINGS property as a settings manager writes it, in either byte order. */
class XSettingsProperty
{
public:
    // The header takes 12 bytes: the byte order with three bytes of padding, the serial, and the
    // count at offset 8. The first setting therefore starts at offset 12, and the tests that break
    // a property rely on these offsets.
    explicit XSettingsProperty (bool mostSignificantFirst) : msb (mostSignificantFirst)
    {
        bytes = { static_cast<uint8_t> (msb ? 1 : 0), 0, 0, 0 };
        put (4, 7); // serial
        put (4, 0); // count, filled in as settings are added
    }

    XSettingsProperty& integer (const std::string& name, int32_t value)
    {
        header (0, name);
        put (4, static_cast<uint32_t> (value));
        return counted();
    }

    // The length written is that of the bare value, without its padding: "Adwaita" is written as 7
    // and takes up 8 bytes.
    XSettingsProperty& string (const std::string& name, const std::string& value)
    {
        header (1, name);
        put (4, static_cast<uint32_t> (value.size()));
        bytes.insert (bytes.end(), value.begin(), value.end());
        pad();
        return counted();
    }

    // A colour is four channels of 16 bits, hence eight bytes. It is here as a type the scale has
    // no use for, which the reader must step over by the right length.
    XSettingsProperty& colour (const std::string& name)
    {
        header (2, name);
        bytes.insert (bytes.end(), 8, 0x7f);
        return counted();
    }

    // Passes at most cutTo bytes and never more than there are. A cut property still claims its
    // full count.
    DesktopScale::Sources read (size_t cutTo = SIZE_MAX) const
    {
        DesktopScale::Sources sources;
        DesktopScale::readXSettings (bytes.data(), std::min (cutTo, bytes.size()), sources);
        return sources;
    }

    std::vector<uint8_t> bytes;

private:
    void put (int width, uint32_t value)
    {
        for (int i = 0; i < width; ++i)
        {
            // For four bytes the shifts run 24, 16, 8, 0 with the most significant first, and 0,
            // 8, 16, 24 otherwise: 7 becomes 0 0 0 7 or 7 0 0 0.
            const auto shift = 8 * (msb ? width - 1 - i : i);
            bytes.push_back (static_cast<uint8_t> ((value >> shift) & 0xff));
        }
    }

    // Writes what every setting begins with. For "Xft/DPI" that is type, padding byte, two bytes
    // of length, seven of name, one of padding and four of serial: 16 bytes, after which the value
    // follows.
    void header (uint8_t type, const std::string& name)
    {
        bytes.push_back (type);
        bytes.push_back (0);
        put (2, static_cast<uint32_t> (name.size()));
        bytes.insert (bytes.end(), name.begin(), name.end());
        pad();
        put (4, 3); // last change
    }

    // Padding the whole buffer is enough, since the header and every finished setting are
    // multiples of four bytes long.
    void pad()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back (0);
    }

    // Writes the new count over bytes 8 to 11 in the property's own byte order. Each setting must
    // call it exactly once, or the count no longer fits what follows.
    XSettingsProperty& counted()
    {
        ++count;
        const auto at = bytes.begin() + 8;
        for (int i = 0; i < 4; ++i)
            at[i] = static_cast<uint8_t> ((count >> (8 * (msb ? 3 - i : i))) & 0xff);
        return *this;
    }

    bool msb;
    uint32_t count = 0;
};
} // namespace

TEST (DesktopScale, TheFirstUsableSourceWins)
{
    struct Case
    {
        const char* what;
        // In the order of the rows: GDK_SCALE, QT_SCALE_FACTOR, the window scale, the DPI in
        // 1024ths and the Xft.dpi text. An empty text or {} stands for a source that is absent.
        DesktopScale::Sources sources;
        double scale;
    };

    // Later sources mostly hold other values than the expected one, so a wrong order shows. A DPI
    // of 240 * 1024 gives 240 / 96 = 2.5 and wins over a window scale of 2, while 96 * 1024 gives
    // 1 and loses to it.
    const Case cases[] = {
        { "nothing", {}, 1.0 },
        { "GDK_SCALE", { "2", "1.5", 3, 3 * 96 * 1024, "288" }, 2.0 },
        { "GDK_SCALE set to 1 is a choice", { "1", "2", 2, {}, "192" }, 1.0 },
        { "QT_SCALE_FACTOR", { "", "1.5", 2, {}, "192" }, 1.5 },
        // GTK reads GDK_SCALE as atol does, 0 standing for 1, and follows it
        // over every other setting: the window agrees with its GTK host.
        { "a fraction of GDK_SCALE is cut off, as GTK cuts it", { "1.5", "2", 2, {}, "192" }, 1.0 },
        { "GDK_SCALE 2.9 is 2", { "2.9", "", {}, {}, "" }, 2.0 },
        { "GDK_SCALE that is no number is 1 for GTK", { "two", "1.25", 2, {}, "" }, 1.0 },
        { "GDK_SCALE 0 is 1 for GTK", { "0", "1.25", {}, {}, "" }, 1.0 },
        { "GDK_SCALE with white space and a tail", { " 3x", "", {}, {}, "" }, 3.0 },
        { "XSETTINGS' window scale", { "", "", 2, {}, "144" }, 2.0 },
        { "XSETTINGS' DPI alone, a fractional scale", { "", "", {}, 144 * 1024, "96" }, 1.5 },
        { "GNOME: the DPI holds the window scale times the text scale", { "", "", 2, 240 * 1024, "" }, 2.5 },
        { "the window scale when the DPI is not scaled with it", { "", "", 2, 96 * 1024, "" }, 2.0 },
        { "Xft.dpi", { "", "", {}, {}, "192" }, 2.0 },
        { "a negative GDK_SCALE is 1", { "-2", "1.5", {}, {}, "" }, 1.0 },
        { "negative, zero and NaN skip to the next", { "", "0", 0, -5, "nan" }, 1.0 },
        { "Qt's and Xft's numbers are plain: no exponent", { "", "2e0", {}, {}, "1.44e2" }, 1.0 },
        { "an unusable XSETTINGS value skips to Xft.dpi", { "", "inf", 0, {}, "120" }, 1.25 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (DesktopScale::fromSources (c.sources), c.scale) << c.what;
}

TEST (DesktopScale, ReadsTheXSettingsPropertyInEitherByteOrder)
{
    for (const auto msb : { false, true })
    {
        SCOPED_TRACE (msb ? "most significant first" : "least significant first");
        XSettingsProperty property (msb);
        // The texts and the colour stand around the two wanted numbers, so a wrong step over any
        // of them would spoil what comes after.
        property.string ("Net/ThemeName", "Adwaita")
            .integer ("Gdk/WindowScalingFactor", 2)
            .colour ("Gtk/Colour")
            .integer ("Xft/DPI", 196608)
            .string ("Gtk/FontName", "Cantarell 11");

        const auto sources = property.read();
        EXPECT_EQ (sources.windowScalingFactor, 2);
        EXPECT_EQ (sources.xftDpiSetting, 196608);
        EXPECT_DOUBLE_EQ (DesktopScale::fromSources (sources), 2.0);
    }
}

TEST (DesktopScale, ABrokenXSettingsPropertyGivesNothing)
{
    XSettingsProperty property (false);
    property.integer ("Gdk/WindowScalingFactor", 2).integer ("Xft/DPI", 98304);

    // Cut anywhere, it is not believed, not even in part.
    for (size_t size = 0; size < property.bytes.size(); ++size)
    {
        // Long cuts still hold the first setting complete, and even that must not be reported:
        // values count only once the whole property has been read.
        const auto sources = property.read (size);
        EXPECT_FALSE (sources.windowScalingFactor.has_value()) << size;
        EXPECT_FALSE (sources.xftDpiSetting.has_value()) << size;
    }

    // A count larger than what follows, an unknown byte order or type, a name longer than the property.
    for (const auto& [offset, value] : { std::pair<size_t, uint8_t> { 8, 9 }, { 0, 2 }, { 12, 7 }, { 15, 0x7f } })
    {
        // Each change goes into a fresh copy, so the faults do not add up. Offset 15 is the high
        // byte of the first name's length: 23 turns into 0x7f17, or 32535, far past the end.
        auto broken = property;
        broken.bytes[offset] = value;
        EXPECT_FALSE (broken.read().windowScalingFactor.has_value()) << offset;
    }

    DesktopScale::Sources sources;
    // The length says 100, so the null pointer itself has to be noticed before any byte is read.
    DesktopScale::readXSettings (nullptr, 100, sources);
    EXPECT_FALSE (sources.windowScalingFactor.has_value());
}

TEST (DesktopScale, FindsXftDpiAmongTheResources)
{
    EXPECT_EQ (DesktopScale::findXftDpi ("Xcursor.size:\t24\nXft.dpi:\t192\nXft.antialias:\t1\n"), "192");
    EXPECT_EQ (DesktopScale::findXftDpi ("Xft.dpi: 144"), "144");
    // The name must match whole, from the start of the line to the colon: wildcards, longer names
    // and names with a prefix do not count.
    EXPECT_EQ (DesktopScale::findXftDpi ("*dpi:\t192\nXft.dpiX:\t2\nXTerm*Xft.dpi:\t3\n"), "");
    EXPECT_EQ (DesktopScale::findXftDpi (""), "");
}
