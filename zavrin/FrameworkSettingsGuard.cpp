/*
 * Tests a settings file in stages, from its kind and size to a guarded parse, and renames one that
 * fails any of them, returning a sentence for the user.
 */
#include "zavrin/FrameworkSettingsGuard.h"

#include "zavrin/GuardedXml.h"

namespace zavrin
{

juce::String FrameworkSettingsGuard::setAsideIfUnreadable (const juce::File& file)
{
    if (! file.exists())
        return {};

    juce::MemoryBlock bytes;
    juce::String reason;

    // The size is tested before loading, so an oversized file is refused without being read into
    // memory. An empty file passes.
    if (! file.existsAsFile())
        reason = "it is not a file";
    else if (file.getSize() > maxBytes)
        reason = "it is larger than any settings file";
    else if (! file.loadFileAsData (bytes))
        reason = "it cannot be read";
    else if (bytes.getSize() > 0 && GuardedXml::parse (bytes.getData(), bytes.getSize(), maxDepth) == nullptr)
        reason = "it is not XML that can be read safely";
    else
        return {};

    // A numbered name is chosen when the plain one is taken, so files set aside earlier are kept.
    const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable").getNonexistentSibling (false);

    if (! file.moveFileTo (aside))
        return file.getFullPathName() + ": " + reason + ", and it cannot be moved out of the way";

    return file.getFullPathName() + ": " + reason + "; it was moved to " + aside.getFullPathName() + " and the settings start afresh";
}

} // namespace zavrin
