/*
 * Compares the whole text with two word lists, ignoring letter case, and throws a usage error when
 * neither holds it, as for an empty value.
 */
#include "SwitchValue.h"

#include "CommandError.h"

namespace kasmo::cli
{

float SwitchValue::read (const juce::String& value)
{
    static const juce::StringArray on { "on", "yes", "true", "1" }, off { "off", "no", "false", "0" };

    if (on.contains (value, true))
        return 1.0f;

    if (off.contains (value, true))
        return 0.0f;

    throw CommandError (("cannot read \"" + value + "\" as on or off (or yes, no, true, false, 1, 0)").toStdString(), CommandError::usage);
}

} // namespace kasmo::cli
