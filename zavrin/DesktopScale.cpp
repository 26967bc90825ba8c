#include "DesktopScale.h"

#include "PlainNumber.h"
#include "TextFromBytes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#if JUCE_LINUX || JUCE_BSD
#include <xcb/xcb.h>
#endif

namespace zavrin
{
namespace
{
/** The font resolution that toolkits take as a scale of 1. */
constexpr double unscaledDpi = 96.0;

/** XSETTINGS gives its resolution in 1024ths of a dot per inch. */
constexpr double xsettingsDpiUnit = 1024.0;

/** Larger properties than these are not real desktops' and are not read. */
constexpr uint32_t maxXSettingsBytes = 64 * 1024;
constexpr uint32_t maxResourceBytes = 256 * 1024;

std::optional<double> positive (std::optional<double> value)
{
    if (value.has_value() && std::isfinite (*value) && *value > 0.0)
        return value;

    return {};
}

/** Reads the XSETTINGS property's fields, in the byte order it declares. */
class XSettingsReader
{
public:
    XSettingsReader (const void* dataToRead, size_t size)
        : data (static_cast<const uint8_t*> (dataToRead)), numBytes (size) {}

    bool skip (size_t count)
    {
        if (count > numBytes - position)
            return false;

        position += count;
        return true;
    }

    bool readByte (uint8_t& value)
    {
        if (position >= numBytes)
            return false;

        value = data[position++];
        return true;
    }

    bool read16 (uint32_t& value) { return readNumber (2, value); }
    bool read32 (uint32_t& value) { return readNumber (4, value); }

    bool readName (uint32_t length, juce::String& name)
    {
        if (length > numBytes - position)
            return false;

        name = textFromBytes (data + position, length);
        position += length;
        return true;
    }

    bool mostSignificantFirst = false;

private:
    bool readNumber (size_t width, uint32_t& value)
    {
        if (width > numBytes - position)
            return false;

        value = 0;

        for (size_t i = 0; i < width; ++i)
        {
            const auto byte = static_cast<uint32_t> (data[position + (mostSignificantFirst ? i : width - 1 - i)]);
            value = (value << 8) | byte;
        }

        position += width;
        return true;
    }

    const uint8_t* data;
    size_t numBytes;
    size_t position = 0;
};

size_t paddedToFour (size_t n) { return (n + 3) & ~static_cast<size_t> (3); }

#if JUCE_LINUX || JUCE_BSD
using Connection = std::unique_ptr<xcb_connection_t, decltype (&xcb_disconnect)>;

template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype (&std::free)>;

xcb_atom_t atomNamed (xcb_connection_t* connection, const juce::String& name)
{
    const auto cookie = xcb_intern_atom (connection, 1, static_cast<uint16_t> (name.getNumBytesAsUTF8()), name.toRawUTF8());
    const ReplyPointer<xcb_intern_atom_reply_t> reply (xcb_intern_atom_reply (connection, cookie, nullptr), &std::free);
    return reply != nullptr ? reply->atom : static_cast<xcb_atom_t> (XCB_ATOM_NONE);
}

/** A window property's bytes, or an empty block when it is missing or too large. */
juce::MemoryBlock property (xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name, uint32_t maxBytes)
{
    const auto cookie = xcb_get_property (connection, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, maxBytes / 4);
    const ReplyPointer<xcb_get_property_reply_t> reply (xcb_get_property_reply (connection, cookie, nullptr), &std::free);

    if (reply == nullptr || reply->bytes_after > 0 || reply->format != 8)
        return {};

    const auto length = xcb_get_property_value_length (reply.get());

    if (length <= 0)
        return {};

    return { xcb_get_property_value (reply.get()), static_cast<size_t> (length) };
}

/** Errors come back as values on a connection of its own: nothing here
    touches the host's X connection or its process-wide error handler. */
void readDisplay (DesktopScale::Sources& sources)
{
    int screenNumber = 0;
    const Connection connection (xcb_connect (nullptr, &screenNumber), &xcb_disconnect);

    if (connection == nullptr || xcb_connection_has_error (connection.get()) != 0)
        return;

    auto screens = xcb_setup_roots_iterator (xcb_get_setup (connection.get()));

    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next (&screens);

    if (screens.rem <= 0 || screens.data == nullptr)
        return;

    const auto root = screens.data->root;
    const auto resources = property (connection.get(), root, XCB_ATOM_RESOURCE_MANAGER, maxResourceBytes);
    sources.xftDpiResource = DesktopScale::findXftDpi (textFromBytes (resources.getData(), resources.getSize()));

    const auto selection = atomNamed (connection.get(), "_XSETTINGS_S" + juce::String (screenNumber));
    const auto settingsName = atomNamed (connection.get(), "_XSETTINGS_SETTINGS");

    if (selection == XCB_ATOM_NONE || settingsName == XCB_ATOM_NONE)
        return;

    const auto cookie = xcb_get_selection_owner (connection.get(), selection);
    const ReplyPointer<xcb_get_selection_owner_reply_t> owner (xcb_get_selection_owner_reply (connection.get(), cookie, nullptr), &std::free);

    if (owner == nullptr || owner->owner == XCB_WINDOW_NONE)
        return;

    const auto settings = property (connection.get(), owner->owner, settingsName, maxXSettingsBytes);
    DesktopScale::readXSettings (settings.getData(), settings.getSize(), sources);
}
#endif
} // namespace

double DesktopScale::fromSources (const Sources& sources)
{
    // GTK reads GDK_SCALE as atol does, a whole number, 0 standing for 1,
    // and then follows it over every desktop setting.
    if (sources.gdkScale.isNotEmpty())
        return static_cast<double> (std::max<juce::int64> (1, PlainNumber::readLeadingInteger (sources.gdkScale)));

    if (const auto qt = positive (PlainNumber::read (sources.qtScaleFactor)))
        return *qt;

    std::optional<double> xsettings;

    if (sources.windowScalingFactor.has_value() && *sources.windowScalingFactor > 0)
        xsettings = static_cast<double> (*sources.windowScalingFactor);

    if (sources.xftDpiSetting.has_value() && *sources.xftDpiSetting > 0)
        xsettings = std::max (xsettings.value_or (0.0), *sources.xftDpiSetting / xsettingsDpiUnit / unscaledDpi);

    if (xsettings.has_value())
        return *xsettings;

    if (const auto dpi = positive (PlainNumber::read (sources.xftDpiResource)))
        return *dpi / unscaledDpi;

    return 1.0;
}

DesktopScale::Sources DesktopScale::read()
{
    Sources sources;

#if JUCE_LINUX || JUCE_BSD
    sources.gdkScale = environmentText ("GDK_SCALE");
    sources.qtScaleFactor = environmentText ("QT_SCALE_FACTOR");
    readDisplay (sources);
#endif

    return sources;
}

double DesktopScale::find()
{
    return fromSources (read());
}

void DesktopScale::readXSettings (const void* data, size_t numBytes, Sources& sources)
{
    if (data == nullptr)
        return;

    XSettingsReader reader (data, numBytes);
    uint8_t byteOrder = 0;
    uint32_t serial = 0, count = 0;

    // The byte order is X's: 0 for least significant first, 1 for most.
    if (! reader.readByte (byteOrder) || byteOrder > 1)
        return;

    reader.mostSignificantFirst = byteOrder == 1;

    if (! reader.skip (3) || ! reader.read32 (serial) || ! reader.read32 (count))
        return;

    std::optional<int> windowScalingFactor, xftDpi;

    for (uint32_t i = 0; i < count; ++i)
    {
        uint8_t type = 0;
        uint32_t nameLength = 0, lastChange = 0;
        juce::String name;

        if (! reader.readByte (type) || ! reader.skip (1) || ! reader.read16 (nameLength)
            || ! reader.readName (nameLength, name) || ! reader.skip (paddedToFour (nameLength) - nameLength)
            || ! reader.read32 (lastChange))
            return;

        enum Type
        {
            integer = 0,
            string = 1,
            colour = 2
        };

        if (type == integer)
        {
            uint32_t bits = 0;

            if (! reader.read32 (bits))
                return;

            int32_t value = 0;
            std::memcpy (&value, &bits, sizeof (value));

            if (name == "Gdk/WindowScalingFactor")
                windowScalingFactor = value;
            else if (name == "Xft/DPI")
                xftDpi = value;
        }
        else if (type == string)
        {
            uint32_t length = 0;

            if (! reader.read32 (length) || ! reader.skip (paddedToFour (length)))
                return;
        }
        else if (type == colour)
        {
            if (! reader.skip (8))
                return;
        }
        else
        {
            return;
        }
    }

    // Only a property read to its end is believed.
    sources.windowScalingFactor = windowScalingFactor;
    sources.xftDpiSetting = xftDpi;
}

juce::String DesktopScale::findXftDpi (const juce::String& resources)
{
    juce::String found;

    for (const auto& line : juce::StringArray::fromLines (resources))
    {
        const auto colon = line.indexOfChar (':');

        if (colon > 0 && line.substring (0, colon).trim() == "Xft.dpi")
            found = line.substring (colon + 1).trim();
    }

    return found;
}

} // namespace zavrin
