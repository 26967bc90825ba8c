#include "SoundFormat.h"

#include <sndfile.h>

namespace
{
struct Entry
{
    SoundFormat::Kind kind;
    const char* name;
    const char* description;
    int sndfile;
};

const Entry entries[] = {
    { SoundFormat::Kind::wav16, "wav16", "16-bit WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16 },
    { SoundFormat::Kind::wav24, "wav24", "24-bit WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_24 },
    { SoundFormat::Kind::wav32f, "wav32f", "32-bit float WAV", SF_FORMAT_WAV | SF_FORMAT_FLOAT },
    { SoundFormat::Kind::aiff16, "aiff16", "16-bit AIFF", SF_FORMAT_AIFF | SF_FORMAT_PCM_16 },
    { SoundFormat::Kind::aiff24, "aiff24", "24-bit AIFF", SF_FORMAT_AIFF | SF_FORMAT_PCM_24 },
    { SoundFormat::Kind::flac16, "flac16", "16-bit FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16 },
    { SoundFormat::Kind::flac24, "flac24", "24-bit FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_24 },
    { SoundFormat::Kind::ogg, "ogg", "Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS },
};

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
    // The name of the 24-bit FLAC before there was a 16-bit one.
    if (name == "flac")
        return Kind::flac24;

    for (const auto& entry : entries)
        if (name == entry.name)
            return entry.kind;

    return {};
}

std::optional<SoundFormat::Kind> SoundFormat::fromExtension (const juce::String& path)
{
    const auto fileName = path.fromLastOccurrenceOf ("/", false, false);

    if (! fileName.containsChar ('.'))
        return {};

    const auto extension = fileName.fromLastOccurrenceOf (".", false, false).toLowerCase();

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

juce::StringArray SoundFormat::names()
{
    juce::StringArray all;

    for (const auto& entry : entries)
        all.add (entry.name);

    return all;
}

juce::String SoundFormat::describe (Kind kind) { return entryFor (kind).description; }

int SoundFormat::sndfileFormat (Kind kind) { return entryFor (kind).sndfile; }

bool SoundFormat::isSixteenBit (Kind kind) { return (sndfileFormat (kind) & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16; }

bool SoundFormat::clips (Kind kind) { return kind != Kind::wav32f; }
