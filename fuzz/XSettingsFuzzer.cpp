// The desktop's XSETTINGS property, which any X client may publish: bytes of
// the settings manager's own layout, in either byte order.
//
// Reading never leaves the property's bytes (AddressSanitizer stops the run
// if it does), and the scale the desktop then gives is finite and positive.

#include "fuzz/FuzzSupport.h"
#include "zavrin/DesktopScale.h"

#include <cmath>
#include <cstdint>
#include <vector>

using fuzzsupport::check;
using zavrin::DesktopScale;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // A copy of exactly the input's size, so that a read past it is a read past an allocation.
    const std::vector<uint8_t> property (data, data + size);

    DesktopScale::Sources sources;
    DesktopScale::readXSettings (property.data(), property.size(), sources);

    const auto scale = DesktopScale::fromSources (sources);
    check (std::isfinite (scale) && scale > 0.0, "the desktop's scale is " + juce::String (scale));
    return 0;
}
