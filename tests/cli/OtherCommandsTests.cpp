#include "cli/CliTestSupport.h"

#include "DemoCommand.h"
#include "FactoryPresets.h"
#include "RenderPicture.h"
#include "SnapshotCommand.h"
#include "editor/EditorTestSupport.h"

using namespace clitest;
using namespace kasmo::cli;

namespace
{
class Commands : public ScratchFolder
{
protected:
    std::string path (const char* name) const { return file (name).getFullPathName().toStdString(); }
};

juce::Image readPng (const juce::File& f)
{
    return juce::ImageFileFormat::loadFrom (f);
}
} // namespace

TEST_F (Commands, InfoShowsWhatAHostSees)
{
    const auto r = runCommand ({ "info" });
    ASSERT_EQ (r.exitCode, 0) << r.err;

    EXPECT_EQ (r.out.rfind ("Kasmo Echo 0.5.2 by Mirrowfen Audio\n", 0), 0u);

    // Ranges and defaults in the texts the window shows, which --set reads back.
    for (const auto* line : { "time       Time                10 ms to 2.00 s", "  375 ms\n", "1/8D", "Tube Tape Iron BBD",
                              "feedback   Feedback            0% to 110%", "  40%\n", "-24.0 dB to +12.0 dB",
                              "drive      Dry Drive           Off to 100%", "tone       Tone                800 Hz to 18.0 kHz",
                              "warmdry    Dry Drive On (old)  off on", "(only affects loading older saved states)",
                              "At 48000 Hz: latency 49 samples (1.02 ms), tail 8.0 s",
                              "Channel layouts: mono in, mono out; mono in, stereo out; stereo in, stereo out" })
        EXPECT_NE (r.out.find (line), std::string::npos) << line << "\n"
                                                         << r.out;

    EXPECT_NE (runCommand ({ "info", "--rate", "96000" }).out.find ("At 96000 Hz: latency 49 samples (0.51 ms)"), std::string::npos);
}

TEST_F (Commands, PresetsListsTheBankWithWhatEachPresetChanges)
{
    const auto r = runCommand ({ "presets" });
    ASSERT_EQ (r.exitCode, 0) << r.err;

    // Each preset's lines go on, indented, where they would not fit.
    const auto flat = juce::String (r.out).replace ("\n  ", " ").toStdString();

    for (const auto& preset : kasmo::FactoryPresets::all())
    {
        EXPECT_NE (flat.find (std::string ("\n") + preset.name + " " + preset.description + " "), std::string::npos) << preset.name;
    }

    // Only what differs from a fresh instance, as --set reads it.
    EXPECT_NE (r.out.find ("\nDefault\n  A fresh instance"), std::string::npos);
    EXPECT_NE (r.out.find ("\n  the defaults\n"), std::string::npos);
    EXPECT_NE (flat.find (" time=110 ms, division=1/16, feedback=0%, mix=38%, character=Tape, wobble=5%\n"), std::string::npos) << r.out;
    EXPECT_EQ (r.out.find ("warmdry"), std::string::npos);
}

TEST_F (Commands, SnapshotDrawsTheWindowAtEveryZoom)
{
    // The sizes a host's window takes at each zoom, rounded as the framework rounds them.
    const std::tuple<const char*, int, int> zooms[] = { { "0.75", 645, 398 }, { "1", 860, 530 }, { "1.25", 1075, 663 }, { "1.5", 1290, 795 }, { "1.75", 1505, 928 }, { "2", 1720, 1060 }, { "2.5", 2150, 1325 }, { "3", 2580, 1590 } };

    for (const auto& [scale, width, height] : zooms)
    {
        SCOPED_TRACE (scale);
        const auto r = runCommand ({ "snapshot", path ("window.png"), "--scale", scale });
        ASSERT_EQ (r.exitCode, 0) << r.err;

        const auto image = readPng (file ("window.png"));
        EXPECT_EQ (image.getWidth(), width);
        EXPECT_EQ (image.getHeight(), height);

        // The whole picture is the window's, with no transparent edge.
        for (const auto& corner : { juce::Point<int> (0, 0), { width - 1, 0 }, { 0, height - 1 }, { width - 1, height - 1 } })
            EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getAlpha(), 255) << corner.toString();
    }

    // The picture at a zoom is the design under one scale: the header line
    // at y = 84 lands at 84 times the zoom.
    const auto big = SnapshotCommand::drawWindow (2.5);
    EXPECT_NE (big.getPixelAt (1000, 210), big.getPixelAt (1000, 200));

    for (const auto* wrong : { "4", "1.1", "0", "-1", "nan", "two" })
    {
        const auto r = runCommand ({ "snapshot", path ("other.png"), "--scale", wrong });
        EXPECT_EQ (r.exitCode, 2) << wrong;
        EXPECT_NE (r.err.find ("0.75, 1, 1.25, 1.5, 1.75, 2, 2.5 or 3"), std::string::npos) << r.err;
    }

    const auto r = runCommand ({ "snapshot", path ("missing/window.png") });
    EXPECT_EQ (r.exitCode, 1);
    EXPECT_NE (r.err.find ("does not exist"), std::string::npos) << r.err;
    EXPECT_EQ (names(), std::vector<std::string> { "window.png" });
}

TEST (WindowPicture, TheReadmePictureIsWhatTheBuildDraws)
{
    // docs/kasmo-echo.png is drawn by `kasmo-echo snapshot docs/kasmo-echo.png --scale 2`;
    // when the window changes, draw it again.
    const auto committed = readPng (juce::File (KASMO_SOURCE_DIR).getChildFile ("docs/kasmo-echo.png"));
    const auto drawn = SnapshotCommand::drawWindow (2);

    ASSERT_TRUE (committed.isValid());
    ASSERT_EQ (committed.getBounds(), drawn.getBounds());

    // Anti-aliasing may differ by a step or two; text, controls and colours may not.
    constexpr int tolerance = 8;
    int differing = 0;
    juce::Rectangle<int> where;

    for (int y = 0; y < drawn.getHeight(); ++y)
        for (int x = 0; x < drawn.getWidth(); ++x)
            if (editortest::channelDistance (committed.getPixelAt (x, y), drawn.getPixelAt (x, y)) > tolerance)
            {
                where = differing++ == 0 ? juce::Rectangle<int> (x, y, 1, 1) : where.getUnion ({ x, y, 1, 1 });
            }

    EXPECT_EQ (differing, 0) << "pixels differ in " << where.toString()
                             << ": run kasmo-echo snapshot docs/kasmo-echo.png --scale 2";
}

TEST_F (Commands, DemoWritesThePhraseAndFiveRendersWithPictures)
{
    const auto r = runCommand ({ "demo", path ("demo") });
    ASSERT_EQ (r.exitCode, 0) << r.err;

    const auto demo = file ("demo");
    const auto dry = readSound (demo.getChildFile ("dry.wav"));
    ASSERT_EQ (dry.sampleRate, 48000);
    ASSERT_EQ (dry.audio.getNumChannels(), 2);

    std::vector<juce::AudioBuffer<float>> renders;

    for (const auto* name : { "1-defaults", "2-ping-pong", "3-tape-runaway", "4-bbd-wobble", "5-iron-drive" })
    {
        SCOPED_TRACE (name);
        const auto sound = readSound (demo.getChildFile (juce::String (name) + ".wav"));
        EXPECT_EQ (sound.sampleRate, 48000);
        EXPECT_EQ (sound.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
        EXPECT_GT (sound.audio.getNumSamples(), dry.audio.getNumSamples());
        renders.push_back (sound.audio);

        const auto picture = readPng (demo.getChildFile (juce::String (name) + ".png"));
        EXPECT_EQ (picture.getWidth(), RenderPicture::width);
        EXPECT_EQ (picture.getHeight(), RenderPicture::height);
        EXPECT_NE (r.out.find (demo.getChildFile (juce::String (name) + ".wav").getFullPathName().toStdString()), std::string::npos);
    }

    // Feedback above 100 % never dies away: the tail runs to its 8 s limit.
    EXPECT_EQ (renders[2].getNumSamples(), dry.audio.getNumSamples() + 8 * 48000);

    // Five different sounds.
    for (size_t a = 0; a < renders.size(); ++a)
        for (size_t b = a + 1; b < renders.size(); ++b)
            EXPECT_FALSE (sameSamples (renders[a], renders[b])) << a << " " << b;

    // A second run replaces the files and leaves nothing else behind.
    ASSERT_EQ (runCommand ({ "demo", path ("demo") }).exitCode, 0);
    EXPECT_EQ (demo.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 11);

    file ("plain").replaceWithText ("");
    const auto onFile = runCommand ({ "demo", path ("plain") });
    EXPECT_EQ (onFile.exitCode, 1);
    EXPECT_NE (onFile.err.find ("is a file, not a folder"), std::string::npos) << onFile.err;
}
