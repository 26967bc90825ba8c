/*
 * Works out the scale a Linux or BSD desktop asks for, from environment variables, the X resources
 * on the root window and the XSETTINGS property. read() gathers the raw values into a Sources,
 * fromSources() ranks them without touching the system, and find() joins the two. The display part
 * loads libxcb at run time and gives up quietly at the first step that fails, so that whatever was
 * gathered until then decides. readOnce() runs find() a single time on a detached thread and lets
 * callers wait a limited time for the shared result. On other platforms nothing is gathered.
 */
#include "DesktopScale.h"

#include "PlainNumber.h"
#include "TextFromBytes.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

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

// Drops zero, negative, infinite and NaN values, so that a useless setting counts as not given and
// the next source gets its turn.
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
    // Keeps a pointer and no copy: the data must outlive the reader.
    XSettingsReader (const void* dataToRead, size_t size)
        : data (static_cast<const uint8_t*> (dataToRead)), numBytes (size) {}

    bool skip (size_t count)
    {
        // Compares with what is left instead of adding to position. As position never passes
        // numBytes, the subtraction cannot wrap, while a sum with a huge length from the property
        // could.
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

    // Must be set from the property's first byte before any wider number is read.
    bool mostSignificantFirst = false;

private:
    bool readNumber (size_t width, uint32_t& value)
    {
        if (width > numBytes - position)
            return false;

        value = 0;

        for (size_t i = 0; i < width; ++i)
        {
            // Takes the most significant byte first in either order. The bytes 00 01 give 1 when
            // the most significant comes first, and 256 otherwise.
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

// Rounds up to a multiple of four, to which XSETTINGS pads names and strings: 5 gives 8, while 8
// stays 8.
size_t paddedToFour (size_t n) { return (n + 3) & ~static_cast<size_t> (3); }

#if JUCE_LINUX || JUCE_BSD
/** The parts of libxcb read here, loaded when a display is first read:
    nothing that links the kit loads the library unless it reads one. */
struct Xcb
{
    Xcb()
    {
        if (! library.open ("libxcb.so.1"))
            return;

        // The chain stops at the first missing function, so loaded is true only when every pointer
        // below is set. Callers check isLoaded() before using one.
        loaded = load (connect, "xcb_connect")
                 && load (disconnect, "xcb_disconnect")
                 && load (hasError, "xcb_connection_has_error")
                 && load (getSetup, "xcb_get_setup")
                 && load (rootsIterator, "xcb_setup_roots_iterator")
                 && load (nextScreen, "xcb_screen_next")
                 && load (internAtom, "xcb_intern_atom")
                 && load (internAtomReply, "xcb_intern_atom_reply")
                 && load (getProperty, "xcb_get_property")
                 && load (getPropertyReply, "xcb_get_property_reply")
                 && load (propertyLength, "xcb_get_property_value_length")
                 && load (propertyValue, "xcb_get_property_value")
                 && load (getSelectionOwner, "xcb_get_selection_owner")
                 && load (getSelectionOwnerReply, "xcb_get_selection_owner_reply");
    }

    static const Xcb& get()
    {
        static const Xcb xcb;
        return xcb;
    }

    bool isLoaded() const noexcept { return loaded; }

    // decltype takes only the type from the header and never uses the function itself, so these
    // members create no link dependency on libxcb.
    decltype (&xcb_connect) connect = nullptr;
    decltype (&xcb_disconnect) disconnect = nullptr;
    decltype (&xcb_connection_has_error) hasError = nullptr;
    decltype (&xcb_get_setup) getSetup = nullptr;
    decltype (&xcb_setup_roots_iterator) rootsIterator = nullptr;
    decltype (&xcb_screen_next) nextScreen = nullptr;
    decltype (&xcb_intern_atom) internAtom = nullptr;
    decltype (&xcb_intern_atom_reply) internAtomReply = nullptr;
    decltype (&xcb_get_property) getProperty = nullptr;
    decltype (&xcb_get_property_reply) getPropertyReply = nullptr;
    decltype (&xcb_get_property_value_length) propertyLength = nullptr;
    decltype (&xcb_get_property_value) propertyValue = nullptr;
    decltype (&xcb_get_selection_owner) getSelectionOwner = nullptr;
    decltype (&xcb_get_selection_owner_reply) getSelectionOwnerReply = nullptr;

private:
    template <typename Function>
    bool load (Function& function, const char* name)
    {
        function = reinterpret_cast<Function> (library.getFunction (name));
        return function != nullptr;
    }

    // Closes the library when destroyed, which would leave the pointers above dangling; the static
    // instance in get() keeps it open.
    juce::DynamicLibrary library;
    bool loaded = false;
};

// libxcb allocates replies with malloc and leaves freeing them to the caller. A null reply is not
// passed to free.
template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype (&std::free)>;

// The argument 1 asks only for an atom that already exists, so looking for a name adds nothing to
// the server. An unknown name gives XCB_ATOM_NONE.
xcb_atom_t atomNamed (const Xcb& xcb, xcb_connection_t* connection, const juce::String& name)
{
    const auto cookie = xcb.internAtom (connection, 1, static_cast<uint16_t> (name.getNumBytesAsUTF8()), name.toRawUTF8());
    const ReplyPointer<xcb_intern_atom_reply_t> reply (xcb.internAtomReply (connection, cookie, nullptr), &std::free);
    return reply != nullptr ? reply->atom : static_cast<xcb_atom_t> (XCB_ATOM_NONE);
}

/** A window property's bytes, or an empty block when it is missing or too large. */
juce::MemoryBlock property (const Xcb& xcb, xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name, uint32_t maxBytes)
{
    // The length is asked for in units of four bytes: a limit of 65536 bytes becomes 16384 units.
    const auto cookie = xcb.getProperty (connection, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, maxBytes / 4);
    const ReplyPointer<xcb_get_property_reply_t> reply (xcb.getPropertyReply (connection, cookie, nullptr), &std::free);

    // Bytes left over mean that the property exceeds the limit, and it is dropped whole, not cut
    // short. A missing property has format 0, so it fails the test for 8-bit data too.
    if (reply == nullptr || reply->bytes_after > 0 || reply->format != 8)
        return {};

    const auto length = xcb.propertyLength (reply.get());

    if (length <= 0)
        return {};

    // The block copies the bytes, which is needed because the reply is freed on return.
    return { xcb.propertyValue (reply.get()), static_cast<size_t> (length) };
}

/** Errors come back as values on a connection of its own: nothing here
    touches the host's X connection or its process-wide error handler. */
void readDisplay (DesktopScale::Sources& sources)
{
    const auto& xcb = Xcb::get();

    if (! xcb.isLoaded())
        return;

    int screenNumber = 0;
    // A null name selects the display in the DISPLAY variable. A failed connection is still an
    // object that must be disconnected, which the pointer does on each return below.
    const std::unique_ptr<xcb_connection_t, decltype (xcb.disconnect)> connection (xcb.connect (nullptr, &screenNumber), xcb.disconnect);

    if (connection == nullptr || xcb.hasError (connection.get()) != 0)
        return;

    auto screens = xcb.rootsIterator (xcb.getSetup (connection.get()));

    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb.nextScreen (&screens);

    if (screens.rem <= 0 || screens.data == nullptr)
        return;

    const auto root = screens.data->root;
    const auto resources = property (xcb, connection.get(), root, XCB_ATOM_RESOURCE_MANAGER, maxResourceBytes);
    // Stored before XSETTINGS is looked for, so that it still counts on a desktop where no
    // settings manager runs.
    sources.xftDpiResource = DesktopScale::findXftDpi (textFromBytes (resources.getData(), resources.getSize()));

    // Each screen has its own selection: screen 0 uses _XSETTINGS_S0.
    const auto selection = atomNamed (xcb, connection.get(), "_XSETTINGS_S" + juce::String (screenNumber));
    const auto settingsName = atomNamed (xcb, connection.get(), "_XSETTINGS_SETTINGS");

    if (selection == XCB_ATOM_NONE || settingsName == XCB_ATOM_NONE)
        return;

    // The settings manager's window owns the selection and carries the settings property, so the
    // owner is the window to read from.
    const auto cookie = xcb.getSelectionOwner (connection.get(), selection);
    const ReplyPointer<xcb_get_selection_owner_reply_t> owner (xcb.getSelectionOwnerReply (connection.get(), cookie, nullptr), &std::free);

    if (owner == nullptr || owner->owner == XCB_WINDOW_NONE)
        return;

    const auto settings = property (xcb, connection.get(), owner->owner, settingsName, maxXSettingsBytes);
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

    // The larger of the two settings wins. A DPI setting of 147456 is 144 dots per inch, or 1.5,
    // which beats a window factor of 1 but not one of 2.
    if (sources.xftDpiSetting.has_value() && *sources.xftDpiSetting > 0)
        xsettings = std::max (xsettings.value_or (0.0), *sources.xftDpiSetting / xsettingsDpiUnit / unscaledDpi);

    if (xsettings.has_value())
        return *xsettings;

    // Plain dots per inch here, not 1024ths: 144 gives 1.5.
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

// Waits for the X server without a time limit; readOnce() is the call with a bounded wait.
double DesktopScale::find()
{
    return fromSources (read());
}

// Empty when the time runs out first. The reading goes on, so a later call can still get the
// scale, and a wait of 0 just asks whether it is there.
std::optional<double> DesktopScale::readOnce (int maxWaitMs)
{
    // Shared with the reading thread, which may outlive every caller (and so
    // keeps its own reference): a display that never answers holds only it.
    struct Reading
    {
        std::mutex lock;
        std::condition_variable ended;
        std::optional<double> scale;
    };

    static const auto reading = std::make_shared<Reading>();
    static std::once_flag started;

    std::call_once (started, [] {
        try
        {
            std::thread ([shared = reading] {
                // Found before the lock is taken: a waiting caller needs the lock to return, even
                // after its time has run out.
                const auto scale = find();
                const std::lock_guard<std::mutex> hold (shared->lock);
                shared->scale = scale;
                shared->ended.notify_all();
            }).detach();
        }
        catch (const std::system_error&)
        {
            // No thread to be had: the scale of an unscaled desktop.
            const std::lock_guard<std::mutex> hold (reading->lock);
            // Needs no notify: other callers are held in call_once until this ends, and then find
            // the scale already set.
            reading->scale = 1.0;
        }
    });

    std::unique_lock<std::mutex> hold (reading->lock);
    // The condition is tested before any waiting, so once the scale is known calls return at once.
    reading->ended.wait_for (hold, std::chrono::milliseconds (juce::jmax (0, maxWaitMs)), [] { return reading->scale.has_value(); });
    return reading->scale;
}

// Goes through the entries in order, keeping the two settings of use and stepping over the rest.
// Any field that runs past the end abandons the whole property and leaves sources untouched.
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

    // Three unused bytes follow the byte order. The serial is read only to get past it.
    if (! reader.skip (3) || ! reader.read32 (serial) || ! reader.read32 (count))
        return;

    std::optional<int> windowScalingFactor, xftDpi;

    // The count is the property's own claim. One that is too large ends at the first read past the
    // data, and nothing is allocated from it.
    for (uint32_t i = 0; i < count; ++i)
    {
        uint8_t type = 0;
        uint32_t nameLength = 0, lastChange = 0;
        juce::String name;

        // An entry's head is its type, an unused byte, the name's length, the padded name and a
        // serial. "Xft/DPI" has 7 bytes, so one byte of padding follows it.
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

            // Copies the bit pattern, so that a negative setting stays negative and fromSources()
            // passes over it.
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
            // The size of an unknown type's value is unknown too, so the start of the next entry
            // cannot be found.
            return;
        }
    }

    // Only a property read to its end is believed.
    sources.windowScalingFactor = windowScalingFactor;
    // Both are assigned even when empty, replacing what sources held before.
    sources.xftDpiSetting = xftDpi;
}

// The name must match exactly apart from surrounding spaces, and the last match wins. "Xft.dpi:
// 144" gives "144"; without a match the result is empty.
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
