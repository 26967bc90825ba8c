/*
 * Counts the process's open descriptors around OutputFile objects that write to a named pipe, for
 * three ways of ending: a constructor that throws, destruction without commit, and commit. One
 * reader stays open through all three and at the end shows what came through the pipe.
 */
#include "cli/CliTestSupport.h"

#include "CommandError.h"
#include "OutputFile.h"

#include <cstdlib>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace clitest;
using namespace kasmo::cli;

namespace
{
// The count includes ".", ".." and the descriptor opendir itself holds, so it only means something
// beside another count.
int openDescriptors()
{
    auto count = 0;

    if (auto* folder = ::opendir ("/proc/self/fd"))
    {
        while (::readdir (folder) != nullptr)
            ++count;

        ::closedir (folder);
    }

    return count;
}

/** TMPDIR set for a scope, and put back as it was. */
class TemporaryFolderSetting
{
public:
    explicit TemporaryFolderSetting (const juce::String& folder)
    {
        // Copied at once, since setenv may invalidate getenv's pointer. An empty optional stands
        // for "was not set", which the destructor restores with unsetenv.
        if (const auto* value = std::getenv ("TMPDIR"))
            previous = value;

        ::setenv ("TMPDIR", folder.toRawUTF8(), 1);
    }

    ~TemporaryFolderSetting()
    {
        if (previous.has_value())
            ::setenv ("TMPDIR", previous->c_str(), 1);
        else
            ::unsetenv ("TMPDIR");
    }

private:
    std::optional<std::string> previous;
};

class OutputFileTest : public ScratchFolder
{
};
} // namespace

TEST_F (OutputFileTest, ADeviceOrPipeIsClosedOnEveryPath)
{
    // A pipe with its reader already there, so that opening it never waits.
    const auto pipe = file ("pipe").getFullPathName();
    ASSERT_EQ (::mkfifo (pipe.toRawUTF8(), 0600), 0);
    const auto reader = ::open (pipe.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE (reader, 0);
    // Taken with the reader already open, so that the reader belongs to the base count.
    const auto before = openDescriptors();

    {
        // The whole file is made in a temporary file first: none can be made here.
        const TemporaryFolderSetting nowhere (file ("missing").getFullPathName());
        EXPECT_THROW (OutputFile output (pipe), CommandError);
        EXPECT_EQ (openDescriptors(), before) << "the spool could not be made";
    }

    {
        OutputFile output (pipe);
        ASSERT_EQ (::write (output.getFileDescriptor(), "RIFF", 4), 4);
    }

    EXPECT_EQ (openDescriptors(), before) << "given up before its end";

    {
        OutputFile output (pipe);
        ASSERT_EQ (::write (output.getFileDescriptor(), "RIFF", 4), 4);
        output.commit();
    }

    EXPECT_EQ (openDescriptors(), before) << "completed";

    char received[8] {};
    // The buffer has room for both writes: had the abandoned output come through too, this would
    // read 8.
    EXPECT_EQ (::read (reader, received, sizeof (received)), 4);
    ::close (reader);
}
