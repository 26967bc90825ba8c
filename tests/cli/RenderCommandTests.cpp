/*
 * Runs the render command as a user would and checks its exit code, its messages and the files it
 * leaves in a scratch folder. Most tests write a generated sound, pass its path to runCommand()
 * and read the result back; the render() helper does this with 32-bit float output, so that
 * samples can be compared without rounding or dither. Expected sound is mostly another render with
 * one thing changed, or an impulse whose position is measured, rather than a stored recording.
 * Exit code 0 means done, 1 a command that failed and 2 a wrong command line. A few tests change
 * state of the whole process or user, such as the current folder, the umask or the preset folder,
 * and have to put it back.
 */
#include "cli/CliTestSupport.h"

#include "FactoryPresets.h"
#include "KasmoEchoProcessor.h"
#include "OfflineRenderer.h"
#include "UserPresets.h"
#include "support/EngineTestSupport.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace clitest;
using namespace kasmo::cli;

namespace
{
// The rate of generated inputs unless a test names another. It divides evenly by the fractions
// used below, so expected lengths are whole samples: rate / 4 is 12000 samples for 250 ms, rate /
// 20 is 2400 for 50 ms.
constexpr int rate = 48000;

// Fixture for the render tests. input() and path() give full path names, so a command finds its
// files whatever the current folder is; render() builds on both for tests that only need the
// resulting samples. Tests that look at messages or exit codes call runCommand() themselves.
class Render : public ScratchFolder
{
protected:
    /** Writes IN as 32-bit float WAV and returns its path. */
    std::string input (const juce::AudioBuffer<float>& audio, const char* name = "in.wav", int sampleRate = rate)
    {
        // The same name is used again on each call unless the caller gives one, so a second
        // input() in a test replaces the first file. Tests with several inputs pass their own
        // names.
        writeSound (file (name), audio, sampleRate);
        return file (name).getFullPathName().toStdString();
    }

    // Nothing has to exist under the name: tests also use this for outputs still to be written,
    // for missing files and for names with subfolders such as "small/out.wav".
    std::string path (const char* name) const { return file (name).getFullPathName().toStdString(); }

    /** Renders IN to a 32-bit float OUT with extra arguments; fails the test if the command fails. */
    juce::AudioBuffer<float> render (const std::string& in, std::vector<std::string> extra = {}, const char* out = "out.wav")
    {
        // The format is fixed here, so callers pass only other options in extra. Without --format
        // the name would decide, and out.wav would become 24-bit, which rounds the samples the
        // tests compare.
        std::vector<std::string> args { "render", in, path (out), "--format", "wav32f" };
        args.insert (args.end(), extra.begin(), extra.end());
        const auto run = runCommand (args);
        // This has to be EXPECT, because ASSERT returns without a value and cannot be used in a
        // function that returns a buffer. After a failure the next line still runs, and may read a
        // file that an earlier render left under the same name.
        EXPECT_EQ (run.exitCode, 0) << run.err;
        return readSound (file (out)).audio;
    }
};

/** An impulse of the given height at one sample, in every channel. */
juce::AudioBuffer<float> impulse (int channels, int length, int at, float height = 0.5f)
{
    // A new AudioBuffer's samples are not initialised, so it is cleared before the one sample is
    // set; otherwise leftover memory could be louder than the impulse.
    juce::AudioBuffer<float> b (channels, length);
    b.clear();

    // setSample() does not report an index out of range, so the caller has to keep at below
    // length.
    for (int ch = 0; ch < channels; ++ch)
        b.setSample (ch, at, height);

    return b;
}

// Index of the sample with the largest absolute value at or after from. A test that looks for an
// echo passes a start just beyond the dry impulse, which would otherwise win. In a silent stretch
// the result is from itself.
int loudestIndex (const juce::AudioBuffer<float>& b, int channel, int from = 0)
{
    auto best = from;

    // The comparison is strict, so among equally loud samples the first one is returned.
    for (int i = from; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (channel, i)) > std::abs (b.getSample (channel, best)))
            best = i;

    return best;
}

} // namespace

// Checks what a render does with no options at all: rate and format of the file, the text of the
// summary, nothing on the error stream, and an echo that goes on after the input ends.
TEST_F (Render, WritesTheEchoAtTheInputsRateAsTwentyFourBitWavByDefault)
{
    // A rate other than the file's usual 48000 Hz, so that a render which wrote a fixed rate would
    // be noticed.
    const auto dry = bursts (2, 0.5, 44100);
    const auto in = input (dry, "in.wav", 44100);
    const auto run = runCommand ({ "render", in, path ("out.wav") });

    // ASSERT, because without an output file the checks that follow have nothing to read.
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (run.err, "");
    EXPECT_NE (run.out.find ("24-bit WAV, 2 channels, 44100 Hz"), std::string::npos) << run.out;

    const auto out = readSound (file ("out.wav"));
    EXPECT_EQ (out.sampleRate, 44100);
    EXPECT_EQ (out.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    ASSERT_EQ (out.audio.getNumChannels(), 2);
    EXPECT_GT (out.audio.getNumSamples(), dry.getNumSamples());

    // The echoes: the default 375 ms delay puts sound where the input's
    // quarter-second bursts left silence.
    const auto gapAfterLastBurst = juce::roundToInt (0.45 * 44100);
    // Past the input's last sample, index 22050 for half a second, there is no dry sound left, so
    // whatever is measured there is echo.
    EXPECT_GT (out.audio.getMagnitude (0, dry.getNumSamples(), out.audio.getNumSamples() - dry.getNumSamples()), 0.01f);
    // Confirms the input itself: from sample 19845 (0.45 s) to its end at 22050 it is exactly
    // silent, so the sound found after the end is not the rest of a burst.
    EXPECT_EQ (dry.getMagnitude (0, gapAfterLastBurst, dry.getNumSamples() - gapAfterLastBurst), 0.0f);
}

// Writes one signal in four file formats and expects one result. The three 24-bit formats store
// the same sample values, so their renders must agree exactly; for Vorbis only the loudness of
// each channel is compared.
TEST_F (Render, ReadsWavAiffFlacAndOggVorbisAlike)
{
    const auto dry = bursts (2, 0.5, rate);
    const struct
    {
        const char* name;
        int format;
        // 0 asks for identical samples. Another value is the largest allowed difference in RMS
        // level per channel, since lossy coding changes single samples.
        float tolerance;
    } inputs[] = {
        { "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 0.0f },
        { "in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 0.0f },
        { "in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 0.0f },
        { "in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.1f }, // lossy: close, not equal
    };

    // Filled by the first pass of the loop and compared against by the later ones. The first row
    // therefore has to be a lossless format.
    juce::AudioBuffer<float> reference;

    for (const auto& i : inputs)
    {
        SCOPED_TRACE (i.name);
        writeSound (file (i.name), dry, rate, i.format);
        const auto out = render (path (i.name), { "--tail", "0.5" });

        // Half a second of input plus half a second of tail: 24000 + 24000 = 48000 samples. This
        // also makes sure that the comparisons below run over equal lengths.
        ASSERT_EQ (out.getNumSamples(), dry.getNumSamples() + rate / 2);

        // An empty reference marks the first pass, which only stores its result.
        if (reference.getNumSamples() == 0)
            reference = out;
        else if (i.tolerance == 0.0f)
            EXPECT_TRUE (sameSamples (out, reference));
        else
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_NEAR (out.getRMSLevel (ch, 0, out.getNumSamples()), reference.getRMSLevel (ch, 0, out.getNumSamples()), i.tolerance);
    }
}

// Runs through names and --format values that go together, then through names that give no format.
// Letter case does not matter in either place: b.WAV and FLAC24 are both accepted.
TEST_F (Render, TheFormatFollowsTheNameUnlessFormatSaysOtherwise)
{
    const auto in = input (bursts (1, 0.3, rate));
    const struct
    {
        const char* out;
        // nullptr leaves --format out, so the name alone decides.
        const char* format;
        int expected;
    } cases[] = {
        { "a.wav", nullptr, SF_FORMAT_WAV | SF_FORMAT_PCM_24 },
        { "b.WAV", nullptr, SF_FORMAT_WAV | SF_FORMAT_PCM_24 },
        { "c.aif", nullptr, SF_FORMAT_AIFF | SF_FORMAT_PCM_24 },
        { "d.aiff", nullptr, SF_FORMAT_AIFF | SF_FORMAT_PCM_24 },
        { "e.flac", nullptr, SF_FORMAT_FLAC | SF_FORMAT_PCM_24 },
        { "f.ogg", nullptr, SF_FORMAT_OGG | SF_FORMAT_VORBIS },
        { "g.oga", nullptr, SF_FORMAT_OGG | SF_FORMAT_VORBIS },
        { "h.wav", "wav16", SF_FORMAT_WAV | SF_FORMAT_PCM_16 },
        { "i.wav", "wav32f", SF_FORMAT_WAV | SF_FORMAT_FLOAT },
        { "j.aiff", "aiff16", SF_FORMAT_AIFF | SF_FORMAT_PCM_16 },
        { "k.flac", "flac16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16 },
        { "l.flac", "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24 },
        { "m.take", "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS }, // --format names any file
        { "n.flac", "FLAC24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.out);
        std::vector<std::string> args { "render", in, path (c.out) };

        if (c.format != nullptr)
            args.insert (args.end(), { "--format", c.format });

        const auto run = runCommand (args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto out = readSound (file (c.out));
        // Compares container and sample type in one value, so a WAV with the wrong bit depth fails
        // just as another container would.
        EXPECT_EQ (out.format, c.expected);
        EXPECT_EQ (out.audio.getNumChannels(), 2); // mono in, stereo out
    }

    // A name that says no format is refused rather than given WAV data.
    for (const auto* name : { "x.mp3", "x.out", "noextension" })
    {
        SCOPED_TRACE (name);
        const auto run = runCommand ({ "render", in, path (name) });
        // Exit code 2, a wrong command line: the name is refused for what it is, and no file of
        // that name may appear.
        EXPECT_EQ (run.exitCode, 2);
        EXPECT_NE (run.err.find ("cannot tell the format of"), std::string::npos) << run.err;
        EXPECT_FALSE (file (name).exists());
    }
}

// Renders one quiet input twice to 16 bits with different block sizes, which must match, then
// measures the error against a float render of the same settings.
TEST_F (Render, SixteenBitOutputIsDitheredTheSameWayEveryTime)
{
    // Quiet echoes that plain rounding would turn into steps: dither spreads
    // the error as a triangle of one step either way, from a fixed seed, so
    // that the file is the same from run to run and block size to block size.
    auto dry = bursts (2, 0.5, rate);
    // A factor of 0.001 brings a sample of 0.5 down to 0.0005, about 16 steps of a 16-bit file,
    // where the error of rounding is large beside the signal.
    dry.applyGain (0.001f);
    const auto in = input (dry);

    // Gives back the whole sound rather than the samples alone, because the format is checked too.
    // The tail is fixed at 0.2 s so that the lengths of all three renders agree.
    const auto run = [&] (const char* name, const char* block) {
        EXPECT_EQ (runCommand ({ "render", in, path (name), "--format", "wav16", "--block", block, "--tail", "0.2" }).exitCode, 0);
        return readSound (file (name));
    };

    // 37 does not divide 512, so the block borders fall at different samples. The files can only
    // match if the dither noise runs on from block to block instead of starting again at each one.
    const auto a = run ("a.wav", "512"), b = run ("b.wav", "37");
    EXPECT_EQ (a.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_TRUE (sameSamples (a.audio, b.audio));

    // Against the undithered render: never 1.5 steps off or more, and an
    // error of the power of rounding plus the triangle's, half a step.
    const auto exact = render (in, { "--tail", "0.2" }, "exact.wav");
    // The loop below reads both buffers with one index, so unequal lengths have to stop the test
    // here.
    ASSERT_EQ (exact.getNumSamples(), a.audio.getNumSamples());
    // A double, because some 67000 small squares are added (33600 samples in each of two
    // channels), and a float sum would lose part of them as it grows.
    double sumOfSquares = 0.0;
    auto largest = 0.0f;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < exact.getNumSamples(); ++i)
        {
            // The error in units of one 16-bit step, 1/32768 of full scale, so that the limits
            // below can be stated in steps.
            const auto steps = (a.audio.getSample (ch, i) - exact.getSample (ch, i)) * 32768.0f;
            sumOfSquares += steps * steps;
            largest = juce::jmax (largest, std::abs (steps));
        }

    // Rounding has a mean square error of 1/12 step and a triangle reaching one step either way
    // has 1/6. Together that is 1/4, whose root is 0.5. The largest error is half a step from
    // rounding plus one from the triangle, which gives the 1.5 below.
    const auto rms = std::sqrt (sumOfSquares / (2.0 * exact.getNumSamples()));
    EXPECT_LE (largest, 1.5f);
    EXPECT_NEAR (rms, std::sqrt (1.0 / 12.0 + 1.0 / 6.0), 0.05); // rounding plus the triangle's power
}

// Writes five tags into a FLAC file with libsndfile, renders it to three formats and reads the
// tags back with the same library.
TEST_F (Render, TagsOfTheInputAreCarriedIntoTheOutput)
{
    SF_INFO info {};
    info.samplerate = rate;
    // One channel, so the buffer's channel pointer can be handed to sf_writef_float() as it is;
    // with more channels that call wants the samples interleaved.
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    auto* handle = sf_open (path ("tagged.flac").c_str(), SFM_WRITE, &info);
    ASSERT_NE (handle, nullptr);
    // The tags are set before any samples are written, because a FLAC file keeps them in blocks
    // ahead of the audio.
    sf_set_string (handle, SF_STR_TITLE, "Night Walk");
    sf_set_string (handle, SF_STR_ARTIST, "Mara Lind");
    sf_set_string (handle, SF_STR_ALBUM, "Rooms");
    sf_set_string (handle, SF_STR_DATE, "2026");
    // The two escaped bytes are one accented letter in UTF-8, so the comment also shows that text
    // beyond ASCII arrives unchanged.
    sf_set_string (handle, SF_STR_COMMENT, "take 3 \xc3\xa9");
    const auto dry = bursts (1, 0.2, rate);
    sf_writef_float (handle, dry.getReadPointer (0), dry.getNumSamples());
    // Closing completes the file. It has to happen before the command below reads it.
    sf_close (handle);

    for (const auto* out : { "out.wav", "out.flac", "out.ogg" })
    {
        SCOPED_TRACE (out);
        ASSERT_EQ (runCommand ({ "render", path ("tagged.flac"), path (out), "--tail", "0" }).exitCode, 0);

        SF_INFO written {};
        auto* result = sf_open (path (out).c_str(), SFM_READ, &written);
        ASSERT_NE (result, nullptr);

        for (const auto& [id, text] : { std::pair { SF_STR_TITLE, "Night Walk" }, { SF_STR_ARTIST, "Mara Lind" }, { SF_STR_ALBUM, "Rooms" }, { SF_STR_DATE, "2026" }, { SF_STR_COMMENT, "take 3 \xc3\xa9" } })
        {
            // sf_get_string() gives a null pointer for a tag that is not there; it is compared as
            // an empty text, which differs from each expected one. The text belongs to the open
            // handle, so it is compared before sf_close().
            const auto* got = sf_get_string (result, id);
            EXPECT_STREQ (got != nullptr ? got : "", text) << id;
        }

        sf_close (result);
    }
}

namespace
{
/** Writes a short file with a comment, as libsndfile stores one. */
void writeCommented (const juce::File& file, int format, const char* comment)
{
    // Mono for the same reason as in the test above: the channel's samples are already in the
    // order libsndfile wants.
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    auto* handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    // A failed ASSERT leaves only this helper. The calling test goes on, and stops at its own
    // checks if the missing file matters there.
    ASSERT_NE (handle, nullptr);
    // Set ahead of the audio, so that the formats which keep the comment in their header have it
    // in time.
    sf_set_string (handle, SF_STR_COMMENT, comment);
    const auto dry = bursts (1, 0.1, rate);
    sf_writef_float (handle, dry.getReadPointer (0), dry.getNumSamples());
    sf_close (handle);
}

/** Replaces a text of a file by another of the same length. */
juce::MemoryBlock withReplaced (const juce::File& file, const std::string& from, const std::string& to)
{
    // The file on disk stays as it is; the changed bytes are returned, and the caller saves them
    // under another name.
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    auto* data = static_cast<char*> (bytes.getData());
    // Finds the first occurrence, byte for byte and with letter case counting. If there is none
    // the test is marked as failed and the bytes are returned unchanged.
    const auto at = std::search (data, data + bytes.getSize(), from.begin(), from.end());
    EXPECT_NE (at, data + bytes.getSize()) << from;
    // Equal lengths matter because the formats store the length of the text and of the blocks
    // around it. With no byte added or removed, those numbers stay right.
    EXPECT_EQ (from.size(), to.size());

    if (at != data + bytes.getSize())
        std::copy (to.begin(), to.end(), at);

    return bytes;
}

/** An Ogg page's checksum: CRC-32 over the page with its own field zeroed. */
void fixOggChecksums (juce::MemoryBlock& bytes)
{
    // Walks the file page by page, since a changed comment spoils the checksum of the page it lies
    // in and a reader drops pages whose checksum is wrong. Pages that were not changed get the
    // value they had.
    auto* data = static_cast<uint8_t*> (bytes.getData());

    // A page header has 27 fixed bytes before its table of segment sizes. The loop ends when no
    // full header is left, and relies on the file consisting of complete pages.
    for (size_t page = 0; page + 27 <= bytes.getSize();)
    {
        // Byte 26 holds the number of segments, and that many size bytes follow the header. The
        // page is as long as header, table and all the sizes in it: one segment of 30 bytes gives
        // 27 + 1 + 30 = 58.
        size_t length = 27 + data[page + 26];

        for (size_t i = 0; i < data[page + 26]; ++i)
            length += data[page + 27 + i];

        // The four checksum bytes count as zero in the calculation, so they are cleared before the
        // sum runs over the page.
        std::fill (data + page + 22, data + page + 26, uint8_t (0));
        uint32_t crc = 0;

        for (size_t i = page; i < page + length; ++i)
        {
            // Each byte enters at the top of the register and the bits are shifted out to the
            // left. The register starts at 0 and is not inverted at the end; the more common
            // reflected CRC-32 gives other values that a reader would refuse.
            crc ^= uint32_t (data[i]) << 24;

            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
        }

        // Stored with the lowest byte first, unlike the order in which the bits were worked
        // through.
        for (size_t i = 0; i < 4; ++i)
            data[page + 22 + i] = uint8_t (crc >> (8 * i));

        // The next page starts directly behind this one, with no padding between them.
        page += length;
    }
}

/** An AIFF file whose comment is in a comments chunk, as sox writes it, in
    place of libsndfile's annotation chunk. */
juce::MemoryBlock withCommentsChunk (const juce::File& file, const std::string& comment)
{
    // Copies the chunks one after the other, swaps the annotation for a comments chunk, and then
    // puts a new FORM header in front, because the total size may have changed. The file passed in
    // is not modified.
    juce::MemoryBlock bytes, chunks;
    file.loadFileAsData (bytes);
    const auto* data = static_cast<const uint8_t*> (bytes.getData());
    // AIFF stores its numbers with the highest byte first. This puts a value into that order so
    // that its four bytes can be appended directly.
    const auto bigEndian = [] (uint32_t v) { return juce::ByteOrder::swapIfLittleEndian (v); };

    // Starts behind the 12 bytes of "FORM", its size and "AIFF". Each chunk begins with 8 bytes, a
    // four-letter name and a size, so fewer than 8 left means the end.
    for (size_t at = 12; at + 8 <= bytes.getSize();)
    {
        const auto size = juce::ByteOrder::bigEndianInt (data + at + 4);

        if (std::memcmp (data + at, "ANNO", 4) == 0)
        {
            juce::MemoryOutputStream comt;
            // The number of comments in the chunk. After it come the comment's time stamp and its
            // marker, both 0 here, and the length of the text. For "take 3" the chunk's content is
            // 2 + 4 + 2 + 2 + 6 = 16 bytes.
            comt.writeShortBigEndian (1);
            comt.writeIntBigEndian (0);
            comt.writeShortBigEndian (0);
            comt.writeShortBigEndian (static_cast<short> (comment.size()));
            comt.write (comment.data(), comment.size());

            // Text of odd length gets a filler byte, which keeps the chunk even. It counts in the
            // chunk's size below but not in the length of the text written above.
            if (comment.size() % 2 != 0)
                comt.writeByte (0);

            // Taken only now, when the content is complete.
            const auto comtSize = bigEndian (static_cast<uint32_t> (comt.getDataSize()));
            chunks.append ("COMT", 4);
            chunks.append (&comtSize, 4);
            chunks.append (comt.getData(), comt.getDataSize());
        }
        else
        {
            // Other chunks are copied with their 8 bytes of header and the filler byte that
            // follows a chunk of odd size. The stored size leaves the filler out, hence size & 1.
            chunks.append (data + at, 8 + size + (size & 1));
        }

        // Must step over exactly what a copy takes, filler included; otherwise the next name would
        // be read one byte off.
        at += 8 + size + (size & 1);
    }

    juce::MemoryBlock result;
    // The size in the FORM header counts what follows it: 4 bytes for "AIFF" and the chunks, but
    // not the 8 bytes of "FORM" and the size itself.
    const auto formSize = bigEndian (static_cast<uint32_t> (4 + chunks.getSize()));
    result.append ("FORM", 4);
    result.append (&formSize, 4);
    result.append ("AIFF", 4);
    result.append (chunks.getData(), chunks.getSize());
    return result;
}
} // namespace

// Builds seven inputs that hold the same comment in different places, renders each to four
// formats, and expects libsndfile to find the comment in all 28 results.
TEST_F (Render, ACommentIsCarriedUnderEveryNameItGoesBy)
{
    // Inputs with the comment "take 3" as libsndfile, ffmpeg (DESCRIPTION in
    // Vorbis comments) and sox (an AIFF comments chunk) write it.
    writeCommented (file ("icmt.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, "take 3");
    // Also the source of comt.aiff further down, so it has to be written before that.
    writeCommented (file ("anno.aiff"), SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "take 3");
    writeCommented (file ("comment.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "take 3");
    writeCommented (file ("comment.ogg"), SF_FORMAT_OGG | SF_FORMAT_VORBIS, "take 3");

    // The four dots make room for the longer field name: "comment=....take 3" and
    // "DESCRIPTION=take 3" both have 18 characters, so one can replace the other in place.
    writeCommented (file ("lib.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "....take 3");
    const auto flac = withReplaced (file ("lib.flac"), "comment=....take 3", "DESCRIPTION=take 3");
    ASSERT_TRUE (file ("description.flac").replaceWithData (flac.getData(), flac.getSize()));

    writeCommented (file ("lib.ogg"), SF_FORMAT_OGG | SF_FORMAT_VORBIS, "....take 3");
    // Here the field name is searched in capitals, as the Ogg file has it, while the FLAC file has
    // it in small letters; the search tells them apart.
    auto ogg = withReplaced (file ("lib.ogg"), "COMMENT=....take 3", "DESCRIPTION=take 3");
    // The comment lies inside an Ogg page that carries a checksum, so the file could not be read
    // after the change without this. FLAC has no checksum over its comment block, so the FLAC file
    // needs no such step.
    fixOggChecksums (ogg);
    ASSERT_TRUE (file ("description.ogg").replaceWithData (ogg.getData(), ogg.getSize()));

    const auto aiff = withCommentsChunk (file ("anno.aiff"), "take 3");
    ASSERT_TRUE (file ("comt.aiff").replaceWithData (aiff.getData(), aiff.getSize()));

    for (const auto* in : { "icmt.wav", "anno.aiff", "comt.aiff", "comment.flac", "description.flac", "comment.ogg", "description.ogg" })
    {
        for (const auto* out : { "out.wav", "out.aiff", "out.flac", "out.ogg" })
        {
            SCOPED_TRACE (std::string (in) + " -> " + out);
            // No tail keeps the 28 renders short; only the tag matters here.
            const auto run = runCommand ({ "render", path (in), path (out), "--tail", "0" });
            ASSERT_EQ (run.exitCode, 0) << run.err;

            SF_INFO written {};
            auto* result = sf_open (path (out).c_str(), SFM_READ, &written);
            ASSERT_NE (result, nullptr);
            const auto* got = sf_get_string (result, SF_STR_COMMENT);
            EXPECT_STREQ (got != nullptr ? got : "", "take 3");
            sf_close (result);
        }
    }
}

// A file that ends early is still rendered with exit code 0. The warning names the file, and the
// output is as long as what could be read.
TEST_F (Render, AnInputShorterThanItsHeaderRendersWhatIsThereWithAWarning)
{
    // Cut files, as a crashed recorder or a broken copy leaves them.
    const auto dry = bursts (2, 3.0, rate);

    for (const auto& [name, format] : { std::pair { "cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24 }, { "cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24 }, { "cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24 } })
    {
        SCOPED_TRACE (name);
        writeSound (file (name), dry, rate, format);
        // The beginning with the header stays, so the file still announces three seconds while
        // about half of its bytes are gone.
        ASSERT_EQ (::truncate (path (name).c_str(), file (name).getSize() / 2), 0);

        const auto run = runCommand ({ "render", path (name), path ("out.wav"), "--tail", "0" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_NE (run.err.find (path (name) + " ends after "), std::string::npos) << run.err;
        EXPECT_NE (run.err.find ("but its header promises 3.00 s"), std::string::npos) << run.err;
        // The warning is one line and the only one on the error stream.
        EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), 1) << run.err;

        const auto out = readSound (file ("out.wav"));
        // The limits are wide, 12000 and 144000 samples, because half the bytes are not half the
        // time in each format: FLAC packs silence much tighter than the bursts.
        EXPECT_GT (out.audio.getNumSamples(), rate / 4);
        EXPECT_LT (out.audio.getNumSamples(), dry.getNumSamples());
    }
}

// Renders one input with one set of options in blocks of different sizes and expects identical
// samples, so a result cannot depend on where a block happens to end.
TEST_F (Render, OutputIsTheSameForEveryBlockSize)
{
    // Everything that keeps state moving: wobble, ping-pong, Dry Drive, a
    // character cross-over in the saturators, a synced delay from the tempo.
    const auto in = input (bursts (2, 0.6, rate));
    const std::vector<std::string> settings { "--set", "wobble=100%", "--set", "pingpong=on", "--set", "drive=60%",
                                              "--set", "character=BBD", "--set", "sync=on", "--set", "division=1/16",
                                              "--bpm", "137", "--tail", "0.4" };

    // Copies the settings and adds only the block size. The output file is reused, which is fine
    // because render() returns the samples before the next run replaces it.
    auto withBlock = [&] (int block) {
        auto args = settings;
        args.insert (args.end(), { "--block", std::to_string (block) });
        return render (in, args, "blocks.wav");
    };

    const auto reference = withBlock (512);
    // 0.6 s of input and 0.4 s of tail make 48000 samples.
    ASSERT_EQ (reference.getNumSamples(), juce::roundToInt (1.0 * rate));

    // From single samples up to a block as long as the whole output. 333 and 1000 are not powers
    // of two, so their borders fall elsewhere than those of the reference.
    for (const auto block : { 1, 32, 4096, 333, 1000, 48000 })
    {
        SCOPED_TRACE (block);
        EXPECT_TRUE (sameSamples (withBlock (block), reference));
    }
}

TEST_F (Render, AnImpulseComesOutAtTheSameIndexWithTheEchoMixedOut)
{
    // The processor delays everything by its latency; a host with delay
    // compensation, and so the render, takes that off again.
    for (const auto sampleRate : { 44100, 48000, 96000 })
        for (const auto channels : { 1, 2 })
        {
            // Three rates by two channel counts: a latency taken off at the wrong rate or for one
            // layout only shows up as a shifted index.
            SCOPED_TRACE (testing::Message() << sampleRate << " Hz, " << channels << " channels");
            const auto at = 1234;
            const auto in = input (impulse (channels, 4000, at), "impulse.wav", sampleRate);
            // With mix at 0 only the dry sound is left, and without a tail the output has to be as
            // long as the input. An uncompensated delay would push the impulse to a later index.
            const auto out = render (in, { "--set", "mix=0", "--tail", "0" });

            ASSERT_EQ (out.getNumSamples(), 4000);

            // Both output channels are checked for mono input too, since the render writes stereo
            // either way.
            for (int ch = 0; ch < 2; ++ch)
            {
                EXPECT_EQ (loudestIndex (out, ch), at);
                EXPECT_NEAR (out.getSample (ch, at), 0.5f, 0.01f);
            }
        }
}

// Complements the test above, which pins down the dry sound: this one measures the distance from
// there to the echo.
TEST_F (Render, TheEchoComesTheSetTimeAfterTheDrySound)
{
    // Aligned output: the echo of an impulse at 0.1 s lies exactly the
    // delay time later, as a host with delay compensation plays it.
    const auto at = rate / 10;
    const auto in = input (impulse (1, rate, at));
    // Without feedback there is a single echo, and without wobble its delay does not move, so the
    // loudest sample after the impulse marks the delay time.
    const auto out = render (in, { "--set", "feedback=0", "--set", "wobble=0", "--set", "warmth=0", "--set", "time=250", "--tail", "0" });

    // The impulse is at 4800 and 250 ms are 12000 samples, so the echo is expected at 16800, give
    // or take 2. The search starts 100 samples after the impulse to leave the dry sound out.
    EXPECT_NEAR (loudestIndex (out, 0, at + 100), at + rate / 4, 2);
}

// Sets the delay as a quarter note and changes only the tempo, so the measured distance shows
// which tempo the processor was given.
TEST_F (Render, TheHostsTempoReachesSyncedDelays)
{
    const auto at = rate / 10;
    // Two seconds long, because there is no tail: the echo has to fall inside the input's own
    // length.
    const auto in = input (impulse (1, 2 * rate, at));
    const std::vector<std::string> synced { "--set", "sync=on", "--set", "division=1/4", "--set", "feedback=0",
                                            "--set", "wobble=0", "--set", "warmth=0", "--tail", "0" };

    // Returns the distance from impulse to echo in samples, not the echo's index.
    auto echoAt = [&] (std::vector<std::string> extra) {
        auto args = synced;
        args.insert (args.end(), extra.begin(), extra.end());
        return loudestIndex (render (in, args), 0, at + 100) - at;
    };

    // A quarter note at 100 BPM lasts 60 / 100 = 0.6 s, which is 28800 samples. At 120 BPM it is
    // 0.5 s, or 24000.
    EXPECT_NEAR (echoAt ({ "--bpm", "100" }), juce::roundToInt (0.6 * rate), 2);
    EXPECT_NEAR (echoAt ({}), rate / 2, 2); // no tempo from the host: 120 BPM
}

// Each case is rendered twice, once with the automatic tail and once with 12 s, and the two are
// compared sample by sample up to the fade or the end.
TEST_F (Render, AutomaticTailKeepsEveryEchoAndEndsCleanly)
{
    // A hit, rendered with the automatic tail and with one long enough for
    // all that matters: every sample of the automatic render is the long
    // one's, and after it the long one never again reaches -90 dBFS. Where
    // the echoes outlast the limit, the tail fades to silence over its last
    // 50 ms and says so on one line.
    struct Case
    {
        const char* mix;
        const char* time;
        const char* feedback;
        // hitAt is where the pulse starts within the input, and length is how long the input is.
        double hitAt, length; // seconds
        // Whether the echoes are expected to outlast the limit, which decides if a warning and a
        // fade are looked for.
        bool cut;
        // Added to the settings made from the fields above; rows that need nothing more leave it
        // out.
        std::vector<std::string> extra = {};
    };

    // In the first row the hit is at 1.2 s and the delay 1 s, so the echo comes at 2.2 s, 0.7 s
    // after the input has ended. A tail that stopped at the first silence would lose it.
    const Case cases[] = {
        { "100%", "1000", "0", 1.2, 1.5, false }, // the echo comes after the file's end, at full mix
        { "100%", "1.50 s", "10", 0.1, 0.5, false },
        { "30%", "10 ms", "90", 0.45, 0.5, false },
        { "60%", "375", "40", 0.0, 0.3, false, { "--set", "sync=on", "--set", "division=1/4", "--bpm", "100" } },
        { "100%", "250", "0", 0.499, 0.5, false },  // the hit at the very end
        { "0%", "800", "95", 0.1, 0.4, false },     // no echo in the output at all
        { "100%", "2.00 s", "40", 0.1, 0.5, true }, // echoes for longer than the limit
        { "100%", "375", "100", 0.1, 0.5, true },
        { "50%", "2.00 s", "110", 0.2, 0.4, true },
    };

    // The renderer's own threshold is used rather than a copy, so the check follows if the
    // constant changes.
    const auto quiet = OfflineRenderer::quietLevel;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mix " << c.mix << ", time " << c.time << ", feedback " << c.feedback << ", hit at " << c.hitAt);
        juce::AudioBuffer<float> dry (1, juce::roundToInt (c.length * rate));
        dry.clear();
        // The start is held back so that all 48 samples of the pulse fit. In the row with the hit
        // at 0.499 s both values are 23952, and the pulse ends on the input's last sample.
        enginetest::addPulse (dry, 0, juce::jmin (juce::roundToInt (c.hitAt * rate), dry.getNumSamples() - 48), 48, 0.5f);
        const auto in = input (dry);

        std::vector<std::string> settings { "--set", std::string ("mix=") + c.mix, "--set", std::string ("time=") + c.time,
                                            "--set", std::string ("feedback=") + c.feedback };
        settings.insert (settings.end(), c.extra.begin(), c.extra.end());

        // Built in place and run directly instead of through render(), because the error text is
        // needed to see whether the tail was cut.
        const auto automatic = runCommand ([&] { auto a = std::vector<std::string> { "render", in, path ("auto.wav"), "--format", "wav32f" }; a.insert (a.end(), settings.begin(), settings.end()); return a; }());
        ASSERT_EQ (automatic.exitCode, 0) << automatic.err;
        const auto cutShort = automatic.err.find ("when the tail ended at its 8.00 s limit") != std::string::npos;
        EXPECT_EQ (cutShort, c.cut) << automatic.err;

        auto longArgs = settings;
        // Longer than the 8 s limit, so even behind a tail that was cut there are seconds left to
        // compare with.
        longArgs.insert (longArgs.end(), { "--tail", "12" });
        const auto full = render (in, longArgs, "full.wav");
        const auto out = readSound (file ("auto.wav")).audio;
        // These two bounds also keep the steps below within both buffers: the comparison reads
        // from each, and the fade is counted back from the output's end.
        ASSERT_LE (out.getNumSamples(), full.getNumSamples());
        ASSERT_GE (out.getNumSamples(), dry.getNumSamples());

        // The last 2400 samples of a cut tail are faded and so differ from the long render on
        // purpose. Without a cut the comparison runs to the end.
        const auto fadeStart = c.cut ? out.getNumSamples() - rate / 20 : out.getNumSamples();

        for (int ch = 0; ch < 2; ++ch)
        {
            // Compares bytes, not values within a tolerance: the automatic tail may only decide
            // where to stop, not change the sound before that.
            EXPECT_EQ (std::memcmp (out.getReadPointer (ch), full.getReadPointer (ch), sizeof (float) * (size_t) fadeStart), 0);

            // A cut tail has to reach exactly zero on its last sample. Otherwise what the long
            // render still holds after this point must stay below the threshold.
            if (c.cut)
                EXPECT_EQ (out.getSample (ch, out.getNumSamples() - 1), 0.0f);
            else
                EXPECT_LT (full.getMagnitude (ch, out.getNumSamples(), full.getNumSamples() - out.getNumSamples()), quiet);
        }
    }
}

TEST_F (Render, AutomaticTailAddsNothingWhenTheInputEndsInSilence)
{
    // The echoes died away inside the input.
    auto dry = bursts (1, 2.0, rate);
    // Only the first quarter second keeps its sound. Without feedback its one echo, 375 ms later,
    // is over at about 0.63 s, so well over a second of the two is silent in the output as well.
    dry.clear (0, rate / 4, dry.getNumSamples() - rate / 4);
    const auto out = render (input (dry), { "--set", "feedback=0" });

    EXPECT_EQ (out.getNumSamples(), dry.getNumSamples());
}

// A tail given as a number adds that length whether or not there is sound in it.
TEST_F (Render, FixedTailAddsExactlyThatLong)
{
    const auto dry = bursts (2, 0.3, rate);
    const auto in = input (dry);

    // 1.5 s adds 72000 samples. 0.00001 s is 0.48 of a sample at 48000 Hz and rounds to none, yet
    // is still accepted as a length.
    for (const auto& [tail, extra] : { std::pair<const char*, int> { "0", 0 }, { "1.5", 3 * rate / 2 }, { "0.00001", 0 } })
    {
        SCOPED_TRACE (tail);
        EXPECT_EQ (render (in, { "--tail", tail }).getNumSamples(), dry.getNumSamples() + extra);
    }
}

// Renders with settings given one by one and saves them, then renders again from the saved file
// alone. The sound has to be the same.
TEST_F (Render, SavedStateRoundTrips)
{
    const auto in = input (bursts (2, 0.4, rate));
    const auto shaped = render (in, { "--set", "time=180", "--set", "character=Iron", "--set", "feedback=75%", "--set", "tone=3k", "--set", "pingpong=on", "--save-state", path ("shaped.state"), "--tail", "1" },
                                "shaped.wav");

    // The file holds the processor's own saved-state block.
    juce::MemoryBlock state;
    ASSERT_TRUE (file ("shaped.state").loadFileAsData (state));
    KasmoEchoProcessor check;
    juce::MemoryBlock fresh;
    check.getStateInformation (fresh);
    // JUCE puts 8 bytes, a marker and a length, in front of the XML text, so a state with anything
    // in it has at least 9.
    ASSERT_GE (state.getSize(), 9u);
    // Only the marker in the first 4 bytes is compared. The content differs, since the fresh
    // processor has default settings.
    EXPECT_EQ (std::memcmp (state.getData(), fresh.getData(), 4), 0);

    const auto reloaded = render (in, { "--state", path ("shaped.state"), "--tail", "1" }, "reloaded.wav");
    // The render without any settings guards the comparison: if the options had no effect, all
    // three would be equal and the test would prove nothing.
    const auto plain = render (in, { "--tail", "1" }, "plain.wav");

    EXPECT_TRUE (sameSamples (reloaded, shaped));
    EXPECT_FALSE (sameSamples (plain, shaped));

    // --set applies after --state.
    render (in, { "--state", path ("shaped.state"), "--set", "time=900", "--save-state", path ("changed.state"), "--tail", "0" });
    juce::MemoryBlock changed;
    ASSERT_TRUE (file ("changed.state").loadFileAsData (changed));
    check.setStateInformation (changed.getData(), static_cast<int> (changed.getSize()));
    // The time given by --set has replaced the saved 180, while the character from the file is
    // still there.
    EXPECT_NEAR (check.apvts.getRawParameterValue ("time")->load(), 900.0f, 0.01f);
    // A choice is stored as its position in the list Tube, Tape, Iron, BBD, counted from 0, so
    // Iron is 2.
    EXPECT_EQ (check.apvts.getRawParameterValue ("character")->load(), 2.0f);
}

TEST_F (Render, APresetIsWhereTheSettingsStartAndSetGoesOnTop)
{
    const auto in = input (bursts (2, 0.4, rate));

    // The name in any letter case; the render is the preset's own sound.
    const auto preset = render (in, { "--preset", "  tape ECHO ", "--save-state", path ("preset.state"), "--tail", "1" }, "preset.wav");
    EXPECT_FALSE (sameSamples (preset, render (in, { "--tail", "1" }, "plain.wav")));

    juce::MemoryBlock state;
    ASSERT_TRUE (file ("preset.state").loadFileAsData (state));
    // One processor takes the state the command saved and the other gets the preset directly, so
    // the two can be compared parameter by parameter.
    KasmoEchoProcessor loaded, expected;
    loaded.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    kasmo::FactoryPresets::applyTo (*kasmo::FactoryPresets::find ("Tape Echo"), expected);

    // Goes through all parameters, so one that the command forgot to set is found as well. Both
    // processors are of the same class, which makes the index of one valid for the other.
    for (auto* parameter : expected.getParameters())
        EXPECT_EQ (loaded.getParameters()[parameter->getParameterIndex()]->getValue(), parameter->getValue()) << parameter->getName (32);

    // --set changes one value and keeps the rest of the preset.
    render (in, { "--preset", "Tape Echo", "--set", "time=200", "--save-state", path ("changed.state"), "--tail", "0" });
    juce::MemoryBlock changed;
    ASSERT_TRUE (file ("changed.state").loadFileAsData (changed));
    loaded.setStateInformation (changed.getData(), static_cast<int> (changed.getSize()));
    EXPECT_NEAR (loaded.apvts.getRawParameterValue ("time")->load(), 200.0f, 0.01f);
    EXPECT_EQ (loaded.apvts.getRawParameterValue ("wobble")->load(), expected.apvts.getRawParameterValue ("wobble")->load());
    // Position 1 in the list of characters is Tape, the preset's own value, untouched by --set.
    EXPECT_EQ (loaded.apvts.getRawParameterValue ("character")->load(), 1.0f);
}

// Follows a user's preset from saving to listing and rendering, then adds files that must not be
// used and checks what is said about each.
TEST_F (Render, APresetOfYourOwnIsSavedListedAndRenderedLikeAFactoryOne)
{
    const auto in = input (bursts (2, 0.4, rate));
    const auto presets = kasmo::UserPresets::defaultFolder();
    // Runs when the test ends by any way, including an ASSERT that returns early, so no preset
    // stays behind for later tests. It deletes the folder with everything in it.
    const auto cleanUp = juce::ScopeGuard { [&] { presets.deleteRecursively(); } };

    // Saves the factory preset with mix already changed to 45%, so the saved file has to hold the
    // combined settings and not just the preset's name.
    const auto made = render (in, { "--preset", "Dub Ping-Pong", "--set", "mix=45%", "--save-preset", "Mine ✓", "--tail", "1" }, "made.wav");
    ASSERT_TRUE (presets.getChildFile ("Mine ✓.kasmopreset").existsAsFile());

    // It renders as the settings it was saved from, and --set goes on top.
    EXPECT_TRUE (sameSamples (made, render (in, { "--preset", "Mine ✓", "--tail", "1" }, "again.wav")));
    EXPECT_FALSE (sameSamples (made, render (in, { "--preset", "Mine ✓", "--set", "mix=80%", "--tail", "1" }, "other.wav")));

    // A file that is no preset, and one with a factory preset's name: listed
    // with what is wrong, never used.
    presets.getChildFile ("Broken.kasmopreset").replaceWithText ("<?xml vers");
    presets.getChildFile ("Slapback.kasmopreset").replaceWithData ("", 0);
    // A copy of the user's preset, so it would sound exactly like made. The last check of this
    // test depends on that.
    ASSERT_TRUE (presets.getChildFile ("Mine ✓.kasmopreset").copyFileTo (presets.getChildFile ("Tape Echo.kasmopreset")));

    const auto listed = runCommand ({ "presets" });
    ASSERT_EQ (listed.exitCode, 0) << listed.err;
    // Only the text from this heading on is searched, so a name in the list of factory presets
    // cannot satisfy the checks. If the heading is missing, substr() throws and the test fails.
    const auto yours = listed.out.substr (listed.out.find ("\nYour presets"));
    EXPECT_NE (yours.find ("  " + presets.getFullPathName().toStdString() + "\n"), std::string::npos) << listed.out;
    EXPECT_NE (yours.find ("\nBroken\n  cannot be read: "), std::string::npos) << yours;
    EXPECT_NE (yours.find ("\nTape Echo\n  hidden: the factory preset of this name wins"), std::string::npos) << yours;
    EXPECT_NE (yours.find ("\nMine ✓\n"), std::string::npos) << yours;

    const auto broken = runCommand ({ "render", in, path ("broken.wav"), "--preset", "Broken" });
    // 1 and not 2: the command line is right, but the file it leads to cannot be used.
    EXPECT_EQ (broken.exitCode, 1);
    EXPECT_NE (broken.err.find ("your preset \"Broken\" cannot be used: "), std::string::npos) << broken.err;

    // The factory Tape Echo, not the file of that name.
    EXPECT_FALSE (sameSamples (made, render (in, { "--preset", "tape echo", "--tail", "1" }, "tape.wav")));
}

// A table of command lines, each with its exit code and a text to be found in the messages. The
// rows run one after the other in the same folder, which is put back to its starting contents
// after each.
TEST_F (Render, EveryInputDoesWhatTheReadmeSaysOrIsRefusedWithOneLine)
{
    const auto in = input (bursts (2, 0.2, rate));
    // Kept to compare at the very end. Several rows name the input as an output, directly or
    // through a link, and it must come through unharmed.
    const auto inBefore = file ("in.wav").loadFileAsString();

    writeSound (file ("surround.wav"), bursts (3, 0.1, rate), rate);
    writeSound (file ("empty.wav"), juce::AudioBuffer<float> (2, 0), rate);
    writeSound (file ("-dash.wav"), bursts (1, 0.1, rate), rate);
    // This rate and the next lie on either side of the echo's range of 8000 to 768000 Hz.
    writeSound (file ("low.wav"), bursts (1, 0.1, 4000), 4000);
    writeSound (file ("high.wav"), bursts (1, 0.01, 1000000), 1000000);
    file ("notes.txt").replaceWithText ("not a sound file");
    file ("garbage.state").replaceWithText ("not a state");
    // With this link and the hard link below, in.wav can be reached by three names. Comparing path
    // names alone would not show that they are one file.
    ASSERT_EQ (::symlink (in.c_str(), path ("link.wav").c_str()), 0);
    ASSERT_EQ (::link (in.c_str(), path ("hard.wav").c_str()), 0);

    // A state edited by hand, with a time beyond the range.
    {
        // Starts from the state of a fresh processor, so that everything but the one edited value
        // is genuine.
        KasmoEchoProcessor processor;
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
        ASSERT_NE (xml, nullptr);
        // The time is held in ms and its range ends at 2000, so 5000 is too high but otherwise
        // well formed.
        xml->getChildByAttribute ("id", "time")->setAttribute ("value", 5000.0);
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        ASSERT_TRUE (file ("edited.state").replaceWithData (block.getData(), block.getSize()));
    }

    // A float input with samples that are no numbers.
    {
        auto damaged = bursts (2, 0.2, rate);
        // One bad sample in each channel, a NaN and an infinity. The message expected below counts
        // 2, so both kinds and both channels have to be looked at.
        damaged.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
        damaged.setSample (1, 20, std::numeric_limits<float>::infinity());
        writeSound (file ("nan.wav"), damaged, rate);
    }

    // Taken after all inputs have been made: from here on, a name that is not in this list was
    // written by a row.
    const auto before = names();

    const auto out = path ("out.wav");
    const auto usage = 2, failure = 1, done = 0;
    const auto length = [this] (const char* name) { return readSound (file (name)).audio.getNumSamples(); };
    // 0.2 s are 9600 samples. Rows with a tail add to that: 0.5 s gives 33600 and 250 ms gives
    // 21600.
    const auto inputLength = juce::roundToInt (0.2 * rate);
    const auto oneLine = [] (const Outcome& run) { EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), 1) << run.err; };

    // Each row either does what the README says (checked on what it wrote)
    // or ends with exit code 2 (a wrong command line) or 1 (a command that
    // failed) and one line naming what was wrong, having written nothing.
    struct Row
    {
        std::vector<std::string> args;
        int exitCode;
        // A part of the message, not the whole. For a row that succeeds it may be empty, which
        // means that no text is looked for.
        std::string says;
        // Looks at the files written or at the messages. It is run only for rows with exit code 0,
        // and {} means there is nothing more to check.
        std::function<void (const Outcome&)> check;
    };

    // For note values the expected message shows how they were read. A dotted half at 60 BPM is 2
    // s times 1.5 = 3.00 s, and 3/4 is the same length. A half triplet at 30 BPM is 4 s times 2/3
    // = 2.67 s, and so is 1/3.
    std::vector<Row> rows {
        // Files.
        { { "render", path ("missing.wav"), out }, failure, "does not exist", {} },
        { { "render", folder.getFullPathName().toStdString(), out }, failure, "is a folder", {} },
        { { "render", path ("notes.txt"), out }, failure, "cannot be read as audio", {} },
        { { "render", path ("surround.wav"), out }, failure, "has 3 channels; the echo takes mono or stereo", {} },
        { { "render", path ("empty.wav"), out }, failure, "holds no audio", {} },
        { { "render", in }, usage, "OUT is required", {} },
        { { "render", in, in }, failure, "is the input file itself", {} },
        { { "render", in, path ("link.wav") }, failure, "is the input file itself", {} },
        { { "render", in, path ("hard.wav") }, failure, "is the input file itself", {} },
        { { "render", in, path ("no/such/folder/out.wav") }, failure, "folder " + path ("no/such/folder") + " does not exist", {} },
        { { "render", "", out }, usage, "a file name is empty", {} },
        // Rates the echo runs at, and no others: nothing is written, not even the folder to write into.
        { { "render", path ("low.wav"), out }, failure, path ("low.wav") + " is at 4000 Hz, outside the echo's 8000 to 768000 Hz", {} },
        { { "render", path ("high.wav"), "--out-dir", path ("new") }, failure, "is at 1000000 Hz, outside the echo's 8000 to 768000 Hz", {} },
        { { "render", "-", "--out-dir", path ("new") }, usage, "standard input (-) has no name for a file in --out-dir: render it on its own, as render - OUT", {} },
        // Samples that are no numbers are said, also under --quiet.
        { { "render", path ("nan.wav"), out, "--quiet", "--tail", "0" }, done, "nan.wav holds 2 samples that are no numbers (NaN or infinite); they were read as silence", oneLine },
        { { "render", in, folder.getFullPathName().toStdString() }, failure, "is a folder", {} },
        { { "render", "--", "-dash.wav", out }, done, {}, [&] (const Outcome&) { EXPECT_GT (length ("out.wav"), 0); } },
        // Every file it writes is checked before it renders.
        { { "render", in, out, "--save-state", in }, failure, "is the input file itself", {} },
        { { "render", in, out, "--save-state", out }, usage, "--save-state " + out + " name the same file", {} },
        { { "render", in, out, "--save-state", path ("nowhere/tape.state") }, failure, "folder " + path ("nowhere") + " does not exist", {} },
        { { "render", in, path ("link.wav"), "--save-state", path ("hard.wav") }, failure, "is the input file itself", {} },
        // Formats: the name and --format agree, or the mismatch is refused.
        { { "render", in, path ("x.mp3") }, usage, "cannot tell the format of", {} },
        { { "render", in, path ("x.flac"), "--format", "wav24" }, usage, "x.flac is named as a FLAC file, but --format wav24 writes 24-bit WAV", {} },
        { { "render", in, path ("x.w64"), "--format", "wav24" }, usage, "is named as a Wave64 file", {} },
        { { "render", in, out, "--format", "mp3" }, usage, "--format mp3: not a format", {} },
        { { "render", in, out, "--format", "wav16" }, done, {}, [&] (const Outcome&) { EXPECT_EQ (readSound (file ("out.wav")).format, SF_FORMAT_WAV | SF_FORMAT_PCM_16); } },
        { { "render", in, out, "--format", "wav" }, done, {}, [&] (const Outcome&) { EXPECT_EQ (readSound (file ("out.wav")).format, SF_FORMAT_WAV | SF_FORMAT_PCM_24); } },
        { { "render", in, path ("x.aiff"), "--format", "AIFF" }, done, {}, [&] (const Outcome&) { EXPECT_EQ (readSound (file ("x.aiff")).format, SF_FORMAT_AIFF | SF_FORMAT_PCM_24); } },
        // Options anywhere, one value per --set.
        { { "render", "--set", "time=750", in, out }, done, {}, [&] (const Outcome&) { EXPECT_GT (length ("out.wav"), inputLength); } },
        { { "render", in, "--set", "time=750", out, "--tail", "0" }, done, {}, [&] (const Outcome&) { EXPECT_EQ (length ("out.wav"), inputLength); } },
        { { "render", "--set", "time=750", "mix=40", in, out }, usage, "--set takes one ID=VALUE each time; write --set mix=40", {} },
        // Parameters: names for choices, no fraction read as a percentage, the range in every refusal.
        { { "render", in, out, "--set", "colour=red" }, usage, "--set colour=red: no parameter \"colour\"", {} },
        { { "render", in, out, "--set", "feedbak=50" }, usage, "did you mean \"feedback\"?", {} },
        { { "render", in, out, "--set", "time" }, usage, "--set time: write ID=VALUE", {} },
        { { "render", in, out, "--set", "feedback=lots" }, usage, "--set feedback=lots: not a number; Feedback's range is 0% to 110%", {} },
        { { "render", in, out, "--set", "character=Steel" }, usage, "one of Tube, Tape, Iron, BBD", {} },
        { { "render", in, out, "--set", "character=2" }, usage, "--set character=2: a choice is given by its name, one of Tube, Tape, Iron, BBD", {} },
        { { "render", in, out, "--set", "division=8" }, usage, "--set division=8: a choice is given by its name, one of 1/32,", {} },
        { { "render", in, out, "--set", "division=8" }, usage, "did you mean 1/8?", {} },
        { { "render", in, out, "--set", "division=1" }, usage, "did you mean 1/1?", {} },
        { { "render", in, out, "--set", "mix=0.5" }, usage, "--set mix=0.5: mix=0.5 would be 0.5%; write 50 (or 50%) for 0.5 of the whole, or 0.5% if you mean it", {} },
        { { "render", in, out, "--set", "feedback=1.1" }, usage, "write 110 (or 110%)", {} },
        { { "render", in, out, "--set", "drive=0.35" }, usage, "write 35 (or 35%)", {} },
        { { "render", in, out, "--set", "mix=0.5%", "--tail", "0" }, done, {}, [&] (const Outcome&) { EXPECT_EQ (length ("out.wav"), inputLength); } },
        { { "render", in, out, "--set", "feedback=150" }, usage, "150 (a bare number is a percentage) lies outside Feedback's range, 0% to 110%", {} },
        { { "render", in, out, "--set", "time=5000" }, usage, "5000 (a bare number is in ms) lies outside Time's range, 10 ms to 2.00 s", {} },
        { { "render", in, out, "--set", "time=1.5" }, usage, "1.5 (a bare number is in ms) lies outside Time's range, 10 ms to 2.00 s; write 1.5 s for seconds", {} },
        { { "render", in, out, "--set", "time=1,5 s" }, usage, "--set time=1,5 s: a decimal comma: write 1.5 s", {} },
        { { "render", in, out, "--set", "tone=0x10" }, usage, "--set tone=0x10: hexadecimal is not read", {} },
        { { "render", in, out, "--set", "output=-inf" }, usage, "--set output=-inf: not a number; Output's range is -24.0 dB to +12.0 dB", {} },
        { { "render", in, out, "--set", "time=St5IyeISt5\xc0\x80\x65\x1e;\x1e" }, usage, "--set time=St5IyeISt5\xef\xbf\xbd\xef\xbf\xbd", {} },
        // Note values as musicians write them: each read as the division it is (said here through the limit).
        { { "render", in, out, "--set", "sync=on", "--set", "division=1/2.", "--bpm", "60", "--tail", "0" }, done, "1/2D at 60 BPM is 3.00 s", {} },
        { { "render", in, out, "--set", "sync=on", "--set", "division=3/4", "--bpm", "60", "--tail", "0" }, done, "1/2D at 60 BPM is 3.00 s", {} },
        { { "render", in, out, "--set", "sync=on", "--set", "division=1/2 dotted", "--bpm", "60", "--tail", "0" }, done, "1/2D at 60 BPM is 3.00 s", {} },
        { { "render", in, out, "--set", "sync=on", "--set", "division=1/2 triplet", "--bpm", "30", "--tail", "0" }, done, "1/2T at 30 BPM is 2.67 s", {} },
        { { "render", in, out, "--set", "sync=on", "--set", "division=1/3", "--bpm", "30", "--tail", "0" }, done, "1/2T at 30 BPM is 2.67 s", {} },
        { { "render", in, out, "--set", "division=1/8.." }, usage, "--set division=1/8..: no such choice, one of 1/32,", {} },
        // A value the processor holds at its limit is said, also under --quiet.
        { { "render", in, out, "--set", "sync=on", "--set", "division=1/1", "--bpm", "60", "--quiet", "--tail", "0" }, done, "1/1 at 60 BPM is 4.00 s; Time is limited to 2.00 s", oneLine },
        { { "render", in, out, "--state", "edited.state", "--quiet", "--tail", "0" }, done, "edited.state holds time=5000.0, outside Time's range; it plays as 2.00 s", {} },
        // So is a setting that cannot act in this render.
        { { "render", in, out, "--set", "time=300", "--set", "sync=on", "--quiet", "--tail", "0" }, done, "--set time=300 has no effect: sync is on, so the delay is 1/8D at 120 BPM", oneLine },
        { { "render", in, out, "--set", "division=1/4", "--quiet", "--tail", "0" }, done, "--set division=1/4 has no effect: sync is off, so the delay is Time's 375 ms", oneLine },
        { { "render", in, out, "--bpm", "90", "--quiet", "--tail", "0" }, done, "--bpm 90 has no effect: sync is off", oneLine },
        { { "render", in, out, "--quality", "8", "--quiet", "--tail", "0" }, done, "--quality 8 has no effect: only Ogg Vorbis output has a quality, and " + out + " is 24-bit WAV", oneLine },
        { { "render", in, path ("out.ogg"), "--quality", "8", "--set", "sync=on", "--bpm", "90", "--set", "division=1/4", "--quiet", "--tail", "0" }, done, {}, [] (const Outcome& run) { EXPECT_EQ (run.err, ""); } },
        // Numbers: decimal, with units where they make sense, the range in the units shown.
        { { "render", in, out, "--tail", "0.5s" }, done, {}, [&] (const Outcome&) { EXPECT_EQ (length ("out.wav"), inputLength + rate / 2); } },
        { { "render", in, out, "--tail", "250 ms" }, done, {}, [&] (const Outcome&) { EXPECT_EQ (length ("out.wav"), inputLength + rate / 4); } },
        { { "render", in, out, "--tail", "AUTO" }, done, {}, [&] (const Outcome&) { EXPECT_GT (length ("out.wav"), inputLength); } },
        { { "render", in, out, "--tail", "-1" }, usage, "--tail -1: -1 s (a bare number is in s) lies outside the tail's range, 0 to 3600 s", {} },
        { { "render", in, out, "--tail", "forever" }, usage, "--tail forever: not a number; the tail is 0 to 3600 s, or auto", {} },
        { { "render", in, out, "--tail", "0x10" }, usage, "--tail 0x10: hexadecimal is not read", {} },
        { { "render", in, out, "--tail", "2 min" }, usage, "--tail 2 min: \"min\" is not a unit of the tail (s, ms, sec)", {} },
        { { "render", in, out, "--tail", "1,5" }, usage, "--tail 1,5: a decimal comma: write 1.5", {} },
        { { "render", in, out, "--bpm", "0" }, usage, "--bpm 0: 0 BPM lies outside the tempo's range, 20 to 999 BPM", {} },
        { { "render", in, out, "--bpm", "1e2" }, usage, "--bpm 1e2: an exponent is not read", {} },
        { { "render", in, out, "--block", "0" }, usage, "--block 0: 0 samples lies outside the block size's range, 1 to 65536 samples", {} },
        { { "render", in, out, "--block", "100000" }, usage, "--block 100000", {} },
        { { "render", in, out, "--block", "1.5" }, usage, "--block 1.5: the block size is a whole number, 1 to 65536 samples", {} },
        { { "render", in, out, "--block", "big" }, usage, "--block big: not a number", {} },
        { { "render", in, path ("out.ogg"), "--quality", "11" }, usage, "--quality 11: 11 lies outside the quality's range, 0 to 10", {} },
        { { "info", "--rate", "abc" }, usage, "--rate abc: not a number; the sample rate is 8000 to 768000 Hz", {} },
        { { "info", "--rate", "44.1k" }, done, "At 44100 Hz: latency", {} },
        // Presets and states.
        { { "render", in, out, "--state", path ("garbage.state") }, failure, "not a Kasmo Echo state", {} },
        { { "render", in, out, "--state", path ("missing.state") }, failure, "does not exist", {} },
        { { "render", in, out, "--state", folder.getFullPathName().toStdString() }, failure, "is a folder, not a saved state", {} },
        { { "render", in, out, "--preset", "Slapbak" }, usage, "no preset \"Slapbak\"; did you mean \"Slapback\"?", {} },
        { { "render", in, out, "--preset", "Chorus" }, usage, "no preset \"Chorus\" (kasmo-echo presets lists them)", {} },
        { { "render", in, out, "--preset", "" }, usage, "--preset needs a name", {} },
        { { "render", in, out, "--preset", "Slapback", "--state", path ("garbage.state") }, usage, "give one of them", {} },
        { { "render", in, out, "--preset", "Slapback", "--preset", "Dub" }, usage, "--preset is given 2 times (Slapback, Dub); give it once", {} },
        { { "render", in, out, "--save-preset", "Dub/Wide" }, usage, "--save-preset: ", {} },
        { { "render", in, out, "--save-preset", "Slapback" }, usage, "--save-preset: \"Slapback\" is the name of a factory preset.", {} },
        { { "render", in, out, "--bpm", "90", "--bpm", "100" }, usage, "--bpm is given 2 times (90, 100); give it once", {} },
        // Help and the version after any command.
        { { "help", "--version" }, done, "kasmo-echo 0.5.2", {} },
        { { "info", "help" }, done, "Usage: kasmo-echo info", {} },
        { { "render", "help" }, done, "Usage: kasmo-echo render", {} },
    };

    // An empty value, for every option that takes one.
    for (const auto* option : { "--out-dir", "--set", "--bpm", "--block", "--tail", "--preset", "--state", "--save-state", "--save-preset", "--format", "--quality" })
        rows.push_back ({ { "render", in, out, option, "" }, usage, std::string (option) + " needs ", {} });

    // These rows belong to other commands than render, so they are added one by one instead of
    // through the list of options.
    rows.push_back ({ { "info", "--rate", "" }, usage, "--rate needs a sample rate, 8000 to 768000 Hz, not an empty value", {} });
    rows.push_back ({ { "snapshot", path ("x.png"), "--scale", "" }, usage, "--scale: the scale must be one of the window's zooms", {} });
    rows.push_back ({ { "demo", "" }, usage, "OUTDIR needs a folder", {} });

    // Relative names are the scratch folder's, as in a shell opened there.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    // The current folder belongs to the whole process, so the old one is set again after the loop.
    // The loop uses EXPECT and not ASSERT, which would return before that.
    folder.setAsCurrentWorkingDirectory();

    for (const auto& row : rows)
    {
        // The command line as text, shown with each failure, since many rows share the same
        // checks.
        std::string command;

        for (const auto& arg : row.args)
            command += arg + " ";

        SCOPED_TRACE (command);
        const auto run = runCommand (row.args);
        EXPECT_EQ (run.exitCode, row.exitCode) << run.err;

        if (row.exitCode == done)
        {
            if (! row.says.empty())
            {
                // Both streams are searched together, because help and summaries are ordinary
                // output while warnings go to the error stream.
                EXPECT_NE ((run.out + run.err).find (row.says), std::string::npos) << run.out << run.err;
            }

            // An empty function counts as false, and calling it would throw.
            if (row.check)
                row.check (run);
        }
        else
        {
            EXPECT_NE (run.err.find (row.says), std::string::npos) << run.err;
            EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            // Searching backwards from position 0 can only match at the start, so this asks
            // whether the message begins with the program and the command's name.
            EXPECT_EQ (run.err.rfind ("kasmo-echo " + row.args.front() + ": ", 0), 0u) << run.err;
            // A refused command must leave the folder exactly as it was, with no output, no
            // temporary file and no new folder.
            EXPECT_EQ (names(), before);
        }

        // Removes what the row has written, folders included, so that the next row starts from the
        // same names and a leftover out.wav cannot pass for its result.
        for (const auto& name : names())
            if (std::find (before.begin(), before.end(), name) == before.end())
                file (name).deleteRecursively();
    }

    previous.setAsCurrentWorkingDirectory();
    EXPECT_EQ (file ("in.wav").loadFileAsString(), inBefore);
}

// The failure comes late, after the input was read and writing has begun, so it shows whether what
// was started is removed again.
TEST_F (Render, AFailedRenderLeavesNoOutputAndNoTemporaryFile)
{
    // FLAC cannot hold this rate: the output fails after its temporary file
    // was made. A file already at OUT stays as it was.
    writeSound (file ("in.wav"), bursts (1, 0.05, 700000), 700000);
    file ("out.flac").replaceWithText ("the previous take");

    // 700000 Hz lies within the echo's own range, so the command is not refused for its rate at
    // the start.
    const auto run = runCommand ({ "render", path ("in.wav"), path ("out.flac"), "--tail", "0" });

    EXPECT_EQ (run.exitCode, 1);
    EXPECT_NE (run.err.find ("cannot be written"), std::string::npos) << run.err;
    // The old text is still there, so the output is not written straight into the existing file.
    EXPECT_EQ (file ("out.flac").loadFileAsString(), "the previous take");
    EXPECT_EQ (names(), (std::vector<std::string> { "in.wav", "out.flac" }));
}

// The file that was there is shorter than a render and is no sound at all, so reading the result
// back shows that nothing of it is left.
TEST_F (Render, ReplacesAnExistingOutputWhole)
{
    const auto in = input (bursts (2, 0.2, rate));
    file ("out.wav").replaceWithText ("the previous take");

    const auto out = render (in, { "--tail", "0" });

    EXPECT_EQ (out.getNumSamples(), juce::roundToInt (0.2 * rate));
    // The complete list of names, so a temporary file left beside the output would fail here.
    EXPECT_EQ (names(), (std::vector<std::string> { "in.wav", "out.wav" }));
}

TEST_F (Render, OutputThroughALinkReplacesItsTargetAndKeepsTheLink)
{
    const auto in = input (bursts (2, 0.2, rate));
    ASSERT_TRUE (file ("takes").createDirectory().wasOk());
    file ("takes/final.wav").replaceWithText ("the previous take");
    // The target is given relative to the folder that holds the link, not to the current folder of
    // the process.
    ASSERT_EQ (::symlink ("takes/final.wav", path ("link.wav").c_str()), 0);

    // Reads the result through the link as well, so this also shows that the link still leads to
    // the new sound.
    const auto out = render (in, { "--tail", "0" }, "link.wav");

    EXPECT_EQ (out.getNumSamples(), juce::roundToInt (0.2 * rate));
    EXPECT_TRUE (file ("link.wav").isSymbolicLink());
    EXPECT_EQ (file ("link.wav").getLinkedTarget(), file ("takes/final.wav"));
    EXPECT_EQ (names(), (std::vector<std::string> { "in.wav", "link.wav", "takes" }));
    // One file in the target's folder: the old take was replaced, and no temporary file stayed
    // next to it.
    EXPECT_EQ (file ("takes").findChildFiles (juce::File::findFiles, false, "*").size(), 1);
}

// Writes once over a file with narrow permissions and once to a new name, under a umask set by the
// test, so that the result does not depend on who runs it.
TEST_F (Render, AFileKeepsItsModeAndANewOneGetsTheUsualOne)
{
    const auto in = input (bursts (1, 0.1, rate));
    file ("private.wav").replaceWithText ("the previous take");
    ASSERT_EQ (::chmod (path ("private.wav").c_str(), 0600), 0);
    // The mask belongs to the whole process, so it is set back right after the two renders, before
    // any ASSERT can leave the test.
    const auto previousMask = ::umask (027);

    const auto a = runCommand ({ "render", in, path ("private.wav"), "--tail", "0" });
    const auto b = runCommand ({ "render", in, path ("new.wav"), "--tail", "0" });
    ::umask (previousMask);

    ASSERT_EQ (a.exitCode, 0) << a.err;
    ASSERT_EQ (b.exitCode, 0) << b.err;
    struct stat status
    {
    };
    ASSERT_EQ (::stat (path ("private.wav").c_str(), &status), 0);
    // 07777 leaves the permission bits and drops the kind of file. The mode stays 0600 although
    // the output was replaced.
    EXPECT_EQ (status.st_mode & 07777, 0600u);
    ASSERT_EQ (::stat (path ("new.wav").c_str(), &status), 0);
    // A new file starts from 0666, and the mask 027 takes away writing for the group and
    // everything for others: 0640.
    EXPECT_EQ (status.st_mode & 07777, 0640u);
}

// A pipe cannot be replaced by a finished temporary file as a regular output is, since the reader
// at the other end would get nothing. The sound has to go through the pipe itself.
TEST_F (Render, ANamedPipeIsWrittenThroughAndStaysAPipe)
{
    const auto in = input (bursts (2, 0.3, rate));
    ASSERT_EQ (::mkfifo (path ("pipe").c_str(), 0600), 0);

    // A reader at the other end, as `kasmo-echo render in.wav pipe | ...` would have.
    juce::MemoryBlock received;
    // Opening a pipe waits for the other end, so reading needs a thread of its own and has to be
    // started before the command; on one thread both would wait for ever.
    std::thread reader ([&] {
        juce::FileInputStream stream (file ("pipe"));
        stream.readIntoMemoryBlock (received);
    });

    const auto run = runCommand ({ "render", in, path ("pipe"), "--format", "wav32f", "--tail", "0" });
    // Joined before received is used and before the ASSERT below. Returning from the test with the
    // thread still joinable would end the whole program.
    reader.join();
    ASSERT_EQ (run.exitCode, 0) << run.err;

    struct stat status
    {
    };
    // lstat() looks at the name itself. Had a regular file been put in the pipe's place, S_ISFIFO
    // would be false.
    ASSERT_EQ (::lstat (path ("pipe").c_str(), &status), 0);
    EXPECT_TRUE (S_ISFIFO (status.st_mode));
    EXPECT_EQ (names(), (std::vector<std::string> { "in.wav", "pipe" }));

    // The received bytes are put into an ordinary file so that they can be read like other results
    // and compared with a render made without the pipe.
    ASSERT_TRUE (file ("received.wav").replaceWithData (received.getData(), received.getSize()));
    const auto got = readSound (file ("received.wav"));
    EXPECT_TRUE (sameSamples (got.audio, render (in, { "--tail", "0" })));
}

// The same rule as for the pipe, for a character device. Making one needs special rights, so the
// test is skipped where they are missing.
TEST_F (Render, ADeviceIsWrittenThroughAndStaysADevice)
{
    // A null device of the test's own, never the machine's /dev/null.
    if (::mknod (path ("null").c_str(), S_IFCHR | 0666, makedev (1, 3)) != 0)
        GTEST_SKIP() << "making a device node is not permitted here (" << std::strerror (errno) << ")";

    // A name of no format: a device takes WAV, as standard output does.
    const auto run = runCommand ({ "render", input (bursts (2, 0.3, rate)), path ("null"), "--tail", "0" });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    struct stat status
    {
    };
    ASSERT_EQ (::lstat (path ("null").c_str(), &status), 0);
    EXPECT_TRUE (S_ISCHR (status.st_mode));
    // The device numbers are compared too, so another device under the same name would not pass.
    EXPECT_EQ (status.st_rdev, makedev (1, 3));
    EXPECT_EQ (names(), (std::vector<std::string> { "in.wav", "null" }));
}

// Needs the right to mount a file system and is skipped without it.
TEST_F (Render, AFullDiskIsNamedAndLeavesNoFile)
{
    // A file system of a few hundred kilobytes of the test's own.
    ASSERT_TRUE (file ("small").createDirectory().wasOk());

    if (::mount ("tmpfs", path ("small").c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "mounting a small file system is not permitted here (" << std::strerror (errno) << ")";

    // Two seconds of stereo in 24 bits are 96000 * 6 = 576000 bytes, more than twice the 262144
    // available. The input is written to the scratch folder outside the small file system, so only
    // the output runs out of room.
    const auto run = runCommand ({ "render", input (bursts (2, 2.0, rate)), path ("small/out.wav"), "--tail", "0" });
    // Counted while the file system is still mounted; after unmounting, the folder would look
    // empty whatever had been left.
    const auto left = file ("small").findChildFiles (juce::File::findFilesAndDirectories, false, "*").size();
    ::umount (path ("small").c_str());

    EXPECT_EQ (run.exitCode, 1);
    EXPECT_NE (run.err.find ("cannot be written: No space left on device"), std::string::npos) << run.err;
    EXPECT_EQ (left, 0);
}

// Covers --out-dir: a missing file among good ones, results equal to single renders, names that
// follow the format, and folders that are or are not made.
TEST_F (Render, SeveralInputsRenderIntoAFolderAndOneFailureStopsNoOther)
{
    const auto a = input (bursts (2, 0.3, rate), "a.wav");
    writeSound (file ("b.flac"), bursts (1, 0.2, rate, 7), rate, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    ASSERT_TRUE (file ("out").createDirectory().wasOk());
    const std::vector<std::string> settings { "--set", "time=120", "--tail", "0.5" };

    // The missing file is the third of three, and the two before it must still be rendered.
    auto args = std::vector<std::string> { "render", a, path ("b.flac"), path ("missing.wav"), "--out-dir", path ("out") };
    args.insert (args.end(), settings.begin(), settings.end());
    const auto run = runCommand (args);

    // One failure makes the whole command fail with exit code 1, although the other files were
    // written.
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_NE (run.err.find ("missing.wav does not exist"), std::string::npos) << run.err;
    EXPECT_NE (run.err.find ("2 of 3 files rendered into " + path ("out") + "; 1 failed"), std::string::npos) << run.err;
    EXPECT_EQ (file ("out").findChildFiles (juce::File::findFiles, false, "*").size(), 2);

    // Each as its own render gives it, in its own format.
    for (const auto* name : { "a.wav", "b.flac" })
    {
        SCOPED_TRACE (name);
        // The same settings without --out-dir, written beside the input under a name of its own,
        // so neither the input nor the batch result is touched.
        auto single = std::vector<std::string> { "render", path (name), path ((std::string ("single-") + name).c_str()) };
        single.insert (single.end(), settings.begin(), settings.end());
        ASSERT_EQ (runCommand (single).exitCode, 0);
        const auto batch = readSound (file ("out").getChildFile (name)), alone = readSound (file ((std::string ("single-") + name).c_str()));
        EXPECT_EQ (batch.format, alone.format);
        EXPECT_TRUE (sameSamples (batch.audio, alone.audio));
    }

    // The same folder again: outputs that are already there are replaced and are no reason to
    // refuse.
    const auto fine = runCommand ({ "render", a, path ("b.flac"), "--out-dir", path ("out"), "--tail", "0" });
    EXPECT_EQ (fine.exitCode, 0) << fine.err;
    EXPECT_NE (fine.out.find ("All 2 files rendered into"), std::string::npos) << fine.out;

    // Each output is named for the format written; names that would collide,
    // and a folder whose parent is missing, are refused before anything is written.
    const auto converted = runCommand ({ "render", a, path ("b.flac"), "--out-dir", path ("flac"), "--format", "flac16", "--tail", "0" });
    EXPECT_EQ (converted.exitCode, 0) << converted.err;
    // a.wav becomes a.flac because the format, not the input's name, gives the ending.
    EXPECT_EQ (readSound (file ("flac/a.flac")).format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    EXPECT_EQ (readSound (file ("flac/b.flac")).format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    EXPECT_FALSE (file ("flac/a.wav").exists());
    EXPECT_NE (converted.out.find ("flac/a.flac: 16-bit FLAC"), std::string::npos) << converted.out;

    writeSound (file ("b.wav"), bursts (1, 0.2, rate, 7), rate);
    // b.wav and b.flac both turn into b.ogg. Without the check the second would replace the first,
    // so the command line is refused with exit code 2.
    const auto collide = runCommand ({ "render", path ("b.wav"), path ("b.flac"), "--out-dir", path ("ogg"), "--format", "ogg" });
    EXPECT_EQ (collide.exitCode, 2);
    EXPECT_NE (collide.err.find ("would both be written to " + path ("ogg/b.ogg")), std::string::npos) << collide.err;
    // The same input twice collides in the same way, even though no format is converted.
    EXPECT_EQ (runCommand ({ "render", a, a, "--out-dir", path ("out") }).exitCode, 2);
    // Only the last folder of the path may be made. Here its parent is missing as well, which is a
    // failure (1) and not a wrong command line.
    EXPECT_EQ (runCommand ({ "render", a, "--out-dir", path ("nowhere/deeper") }).exitCode, 1);
    EXPECT_FALSE (file ("ogg").exists());
    EXPECT_FALSE (file ("nowhere").exists());

    // A folder that is not there yet is made, as the demo makes its own.
    EXPECT_EQ (runCommand ({ "render", a, "--out-dir", path ("new"), "--tail", "0" }).exitCode, 0);
    EXPECT_TRUE (file ("new/a.wav").existsAsFile());
}

// Separates the two kinds of output: summaries, which --quiet removes, and warnings about a result
// that is not what was asked for, which it must leave alone.
TEST_F (Render, QuietSilencesTheSummariesButNotWhatChangesTheResult)
{
    // A render that goes as asked says nothing at all, one by one or several at once.
    const auto in = input (bursts (2, 0.3, rate));
    writeSound (file ("b.wav"), bursts (1, 0.2, rate), rate);

    // One row for a single output and one for a folder, which also covers the long and the short
    // form of the option.
    for (const auto& args : std::vector<std::vector<std::string>> { { "render", in, path ("out.wav"), "--quiet" },
                                                                    { "render", in, path ("b.wav"), "--out-dir", path ("batch"), "-q" } })
    {
        const auto quiet = runCommand (args);
        EXPECT_EQ (quiet.exitCode, 0);
        EXPECT_EQ (quiet.out, "");
        EXPECT_EQ (quiet.err, "");
    }

    // With nothing printed, this shows that the batch did its work and was not merely silent.
    EXPECT_EQ (file ("batch").findChildFiles (juce::File::findFiles, false, "*").size(), 2);

    // A cut input and a tail cut at its limit change what is written: said either way.
    auto dry = bursts (2, 1.0, rate);
    writeSound (file ("cut.wav"), dry, rate, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    ASSERT_EQ (::truncate (path ("cut.wav").c_str(), file ("cut.wav").getSize() / 2), 0);
    // Two causes for a warning in one command: the input is cut, and with 110% feedback the echoes
    // do not die away before the tail's limit.
    const std::vector<std::string> noisy { "render", path ("cut.wav"), path ("out.wav"), "--set", "feedback=110%" };

    const auto loud = runCommand (noisy);
    EXPECT_EQ (std::count (loud.out.begin(), loud.out.end(), '\n'), 1) << loud.out; // the summary
    EXPECT_EQ (std::count (loud.err.begin(), loud.err.end(), '\n'), 2) << loud.err; // the cut input, the cut tail

    // The same command with one option added, so a difference in the messages can only come from
    // --quiet.
    auto quietArgs = noisy;
    quietArgs.push_back ("--quiet");
    const auto quiet = runCommand (quietArgs);
    EXPECT_EQ (quiet.exitCode, 0);
    EXPECT_EQ (quiet.out, "");
    // The warnings have to match to the letter, not just in number.
    EXPECT_EQ (quiet.err, loud.err);
}
