/*
 * Holds what the program knows of each sound format in two tables and answers the class's
 * questions by searching them. A format is chosen by fromName() or fromExtension(), which give a
 * Kind; the other lookups take that Kind to its row through entryFor(), so they all agree with one
 * another. containerNamed() is apart from this: it reads the second table, which also knows kinds
 * of file that have no Kind here.
 */
#include "SoundFormat.h"

#include <sndfile.h>

#include <utility>

namespace kasmo::cli
{
namespace
{
struct Entry
{
    SoundFormat::Kind kind;
    const char* name;
    const char* description;
    const char* container;
    const char* extension;
    int sndfile;
};

// The order matters in two places: names() lists the rows as they stand, and entryFor() falls back
// to the row at index 1, which has to stay wav24. A new Kind needs a row here, or its lookups
// silently give the 24-bit WAV answers.
const Entry entries[] = {
    { SoundFormat::Kind::wav16, "wav16", "16-bit WAV", "WAV", ".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16 },
    { SoundFormat::Kind::wav24, "wav24", "24-bit WAV", "WAV", ".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24 },
    { SoundFormat::Kind::wav32f, "wav32f", "32-bit float WAV", "WAV", ".wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT },
    { SoundFormat::Kind::aiff16, "aiff16", "16-bit AIFF", "AIFF", ".aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16 },
    { SoundFormat::Kind::aiff24, "aiff24", "24-bit AIFF", "AIFF", ".aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24 },
    { SoundFormat::Kind::flac16, "flac16", "16-bit FLAC", "FLAC", ".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16 },
    { SoundFormat::Kind::flac24, "flac24", "24-bit FLAC", "FLAC", ".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24 },
    { SoundFormat::Kind::ogg, "ogg", "Ogg Vorbis", "Ogg", ".ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS },
};

/** Extensions of sound files, in lower case, and the kind of file each
    stands for: those written here first, then others that must not be given
    data of another kind. */
const std::pair<const char*, const char*> containers[] = {
    { "wav", "WAV" },
    { "aif", "AIFF" },
    { "aiff", "AIFF" },
    { "aifc", "AIFF" },
    { "flac", "FLAC" },
    { "ogg", "Ogg" },
    { "oga", "Ogg" },
    { "w64", "Wave64" },
    { "rf64", "RF64" },
    { "bwf", "WAV" },
    { "caf", "CAF" },
    { "au", "AU" },
    { "snd", "AU" },
    { "mp3", "MP3" },
    { "mp2", "MP2" },
    { "opus", "Opus" },
    { "m4a", "AAC" },
    { "aac", "AAC" },
    { "wma", "WMA" },
    { "wv", "WavPack" },
    { "ape", "APE" },
    { "mka", "Matroska" },
    { "voc", "VOC" },
};

// The folders are cut off first, so that a dot in one of them is not taken for an extension:
// "takes.wav/one" gives an empty string, "takes/One.Mix.WAV" gives "wav". The test for a dot is
// needed because fromLastOccurrenceOf() returns the whole text when it finds nothing, and a file
// called just "wav" would pass for a WAV.
juce::String extensionOf (const juce::String& path)
{
    const auto fileName = path.fromLastOccurrenceOf ("/", false, false);
    return fileName.containsChar ('.') ? fileName.fromLastOccurrenceOf (".", false, false).toLowerCase() : juce::String();
}

const Entry& entryFor (SoundFormat::Kind kind)
{
    for (const auto& entry : entries)
        if (entry.kind == kind)
            return entry;

    return entries[1];
}
} // namespace

std::optional<SoundFormat::Kind> SoundFormat::fromName (const juce::String& name)
{
    // A container's own name stands for its 24-bit format, the one its
    // extension gives.
    if (name == "wav")
        return Kind::wav24;

    if (name == "aiff")
        return Kind::aiff24;

    if (name == "flac")
        return Kind::flac24;

    // Names match exactly, letter case included. "ogg" needs no shortcut above, as it is a row's
    // own name.
    for (const auto& entry : entries)
        if (name == entry.name)
            return entry.kind;

    return {};
}

std::optional<SoundFormat::Kind> SoundFormat::fromExtension (const juce::String& path)
{
    const auto extension = extensionOf (path);

    if (extension == "wav")
        return Kind::wav24;

    if (extension == "aif" || extension == "aiff")
        return Kind::aiff24;

    if (extension == "flac")
        return Kind::flac24;

    if (extension == "ogg" || extension == "oga")
        return Kind::ogg;

    return {};
}

juce::String SoundFormat::container (Kind kind) { return entryFor (kind).container; }

juce::String SoundFormat::extension (Kind kind) { return entryFor (kind).extension; }

juce::String SoundFormat::containerNamed (const juce::String& path)
{
    const auto extension = extensionOf (path);

    // An empty extension equals no row, so a name without one falls through to the empty result.
    for (const auto& [name, kind] : containers)
        if (extension == name)
            return kind;

    return {};
}

juce::StringArray SoundFormat::names()
{
    juce::StringArray all;

    for (const auto& entry : entries)
        all.add (entry.name);

    return all;
}

juce::String SoundFormat::nameOf (Kind kind) { return entryFor (kind).name; }

juce::String SoundFormat::describe (Kind kind) { return entryFor (kind).description; }

int SoundFormat::sndfileFormat (Kind kind) { return entryFor (kind).sndfile; }

// The mask drops the container's bits and leaves the encoding, so one comparison covers WAV, AIFF
// and FLAC at 16 bits.
bool SoundFormat::isSixteenBit (Kind kind) { return (sndfileFormat (kind) & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16; }

bool SoundFormat::clips (Kind kind) { return kind != Kind::wav32f; }

} // namespace kasmo::cli
