#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace kasmo::cli
{

/**
    The sound file formats the command line writes, chosen by name
    (`--format wav16`) or by the output's extension (".aiff").

    The integer formats at 16 bits are dithered on their way out; the others
    keep every sample as it is, up to their resolution.
*/
class SoundFormat
{
public:
    enum class Kind
    {
        wav16,
        wav24,
        wav32f,
        aiff16,
        aiff24,
        flac16,
        flac24,
        ogg
    };

    /** The format a `--format` name stands for ("wav", "aiff" and "flac" are
        the 24-bit ones, as their extensions are); none when unknown. */
    static std::optional<Kind> fromName (const juce::String& name);

    /** The format the extension of a file's name stands for: .wav (24-bit),
        .aif and .aiff (24-bit), .flac (24-bit), .ogg and .oga (Vorbis), in
        any letter case; none when unknown. */
    static std::optional<Kind> fromExtension (const juce::String& path);

    /** The kind of file a format writes, for people: "WAV", "FLAC". */
    static juce::String container (Kind kind);

    /** The extension a file of the format is named with: ".wav", ".flac". */
    static juce::String extension (Kind kind);

    /** The kind of sound file a name's extension stands for, whether or not
        it is one this program writes ("MP3", "Wave64"); empty when the name
        says none. */
    static juce::String containerNamed (const juce::String& path);

    /** Every name fromName() knows, for messages and help. */
    static juce::StringArray names();

    /** The name --format takes for it: "wav24". */
    static juce::String nameOf (Kind kind);

    /** For people: "24-bit WAV", "Ogg Vorbis". */
    static juce::String describe (Kind kind);

    /** libsndfile's format number: container and encoding. */
    static int sndfileFormat (Kind kind);

    /** True for the formats with 16-bit samples, which get dither. */
    static bool isSixteenBit (Kind kind);

    /** True for the formats that clip at full scale: every one but 32-bit float. */
    static bool clips (Kind kind);

    /** True for the lossy formats, which take a quality. */
    static bool isLossy (Kind kind) { return kind == Kind::ogg; }

    /** One of a file's text tags: libsndfile's string ID (SF_STR_TITLE,
        SF_STR_ARTIST, ...) and its text. */
    struct Tag
    {
        int id;
        juce::String text;
    };

    using Tags = std::vector<Tag>;
};

} // namespace kasmo::cli
