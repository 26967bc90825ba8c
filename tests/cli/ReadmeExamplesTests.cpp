// The README's command-line examples, run as written on generated files: a
// reader who copies one gets what it says.

#include "cli/CliTestSupport.h"

#include <cstdlib>

using namespace clitest;

namespace
{
/** The commands of the first shell block under "## Command line", with
    their continuation lines joined and comments left out. */
std::vector<std::string> readmeCommands()
{
    const auto readme = juce::File (KASMO_SOURCE_DIR).getChildFile ("README.md").loadFileAsString();
    const auto section = readme.fromFirstOccurrenceOf ("## Command line", false, false);
    const auto block = section.fromFirstOccurrenceOf ("```sh\n", false, false).upToFirstOccurrenceOf ("```", false, false);

    std::vector<std::string> commands;
    juce::String pending;

    for (const auto& line : juce::StringArray::fromLines (block))
    {
        if (line.trim().startsWithChar ('#') || line.trim().isEmpty())
            continue;

        pending += line.trim();

        if (pending.endsWithChar ('\\'))
        {
            pending = pending.dropLastCharacters (1) + " ";
            continue;
        }

        commands.push_back (pending.toStdString());
        pending.clear();
    }

    return commands;
}

class ReadmeExamples : public ScratchFolder
{
};
} // namespace

TEST_F (ReadmeExamples, RunAsWritten)
{
    const auto commands = readmeCommands();
    ASSERT_GE (commands.size(), 5u);

    // The inputs the examples name, and nothing else: the batch example makes its own folder.
    constexpr int rate = 48000;
    writeSound (file ("vocal.wav"), bursts (1, 1.0, rate), rate, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    writeSound (file ("drums.flac"), bursts (2, 1.0, rate, 5), rate, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    writeSound (file ("take1.wav"), bursts (2, 0.5, rate, 6), rate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeSound (file ("take2.aiff"), bursts (2, 0.5, 44100, 8), 44100, SF_FORMAT_AIFF | SF_FORMAT_PCM_24);

    for (auto command : commands)
    {
        SCOPED_TRACE (command);
        const std::string program = "build/tools/kasmo-echo";
        ASSERT_EQ (command.rfind (program, 0), 0u);
        // The example's own redirections come first; what it leaves is kept for a failure's message.
        command = "cd '" + folder.getFullPathName().toStdString() + "' && { '" KASMO_ECHO_PROGRAM "'" + command.substr (program.size())
                  + "; } > last.out 2> last.err";

        const auto status = std::system (command.c_str());
        EXPECT_EQ (status, 0) << file ("last.err").loadFileAsString();
    }

    for (const auto* written : { "vocal-echo.wav", "drums-echo.flac", "out1.aiff", "out2.wav", "echoed/take1.wav", "echoed/take2.aiff",
                                 "echoed/drums.flac", "vocal-driven.flac", "drums-dub.wav" })
        EXPECT_GT (readSound (file (written)).audio.getNumSamples(), 0) << written;

    EXPECT_GT (file ("tape.state").getSize(), 9);
}
