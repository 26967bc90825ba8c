/*
 * Runs the built program as a child process and judges it from outside, by its exit status, its
 * output and the files it leaves. Program starts it with its output tied to files;
 * ProgramRun::runProgram waits for the end and collects the outcome, while tests that act during a
 * run, or have two runs at once, hold a Program and call wait themselves. The child inherits
 * environment variables, limits and ignored signals from the test process, so tests set those here
 * before starting it.
 */
#include "cli/CliTestSupport.h"

#include "UserPresets.h"

#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn, so that the child sees what setenv changed here, such as COLUMNS.
extern char** environ;

using namespace clitest;

namespace
{
constexpr int rate = 48000;

/** The real program, started with its output going to files. */
class Program
{
public:
    // Returns once the program is started. The caller has to call wait, as no destructor does it.
    // Without an inFile the child keeps the test's own standard input.
    Program (const std::vector<std::string>& args, const juce::File& outFile, const juce::File& errFile, const juce::File& inFile = {})
    {
        std::vector<std::string> all { KASMO_ECHO_PROGRAM };
        all.insert (all.end(), args.begin(), args.end());

        std::vector<char*> argv;

        // argv points into the strings of all, which must not grow or change until posix_spawn has
        // returned.
        for (auto& a : all)
            argv.push_back (a.data());

        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);

        if (inFile != juce::File())
            posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, inFile.getFullPathName().toRawUTF8(), O_RDONLY, 0);

        // The child opens these files itself, and O_CREAT makes them, as createTempFile only picks
        // an unused name. The path is copied into the action, so the temporary string may end with
        // the statement.
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_EQ (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy (&actions);
    }

    /** Waits for the end; the raw wait status. */
    int wait()
    {
        int status = 0;
        ::waitpid (pid, &status, 0);
        return status;
    }

    // Read by the interrupt test, which signals the running child.
    pid_t pid = -1;
};

class ProgramRun : public ScratchFolder
{
protected:
    /** Runs the program to its end; its exit code (-signal when a signal ended it), output and errors. */
    Outcome runProgram (const std::vector<std::string>& args, const juce::File& in = {})
    {
        // Kept out of the test's own folder, so that names() lists only what the test and the
        // program put there.
        const auto out = juce::File::createTempFile (".out"), err = juce::File::createTempFile (".err");
        Program program (args, out, err, in);
        const auto status = program.wait();

        Outcome result;
        // Exit codes are never negative, so the two cases cannot be confused: an end by SIGSEGV,
        // signal 11, gives -11.
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -WTERMSIG (status);
        result.out = out.loadFileAsString().toStdString();
        result.err = err.loadFileAsString().toStdString();
        out.deleteFile();
        err.deleteFile();
        return result;
    }

    std::string path (const char* name) const { return file (name).getFullPathName().toStdString(); }

    /** A stereo input long enough that a render sample by sample takes some seconds. */
    std::string longInput()
    {
        writeSound (file ("long.wav"), bursts (2, 20.0, rate), rate);
        return path ("long.wav");
    }
};
} // namespace

TEST_F (ProgramRun, EveryCommandExplainsItself)
{
    for (const auto* command : { "render", "demo", "info", "presets", "snapshot" })
    {
        SCOPED_TRACE (command);
        const auto r = runProgram ({ command, "--help" });

        EXPECT_EQ (r.exitCode, 0);
        EXPECT_NE (r.out.find (std::string ("Usage: kasmo-echo ") + command), std::string::npos) << r.out;
    }

    const auto r = runProgram ({ "--help" });
    EXPECT_EQ (r.exitCode, 0);

    for (const auto* command : { "render", "demo", "info", "presets", "snapshot", "help" })
        EXPECT_NE (r.out.find (command), std::string::npos);

    // help COMMAND is COMMAND --help; help alone is --help.
    EXPECT_EQ (runProgram ({ "help" }).out, r.out);
    EXPECT_EQ (runProgram ({ "help", "render" }).out, runProgram ({ "render", "--help" }).out);
    EXPECT_EQ (runProgram ({ "help", "play" }).exitCode, 2);

    // The version is answered wherever the option stands, even after a command and an input file
    // that does not exist.
    for (const auto& args : std::vector<std::vector<std::string>> { { "--version" }, { "render", "--version" }, { "info", "--version" }, { "render", "in.wav", "--version" }, { "help", "--version" } })
    {
        const auto v = runProgram (args);
        EXPECT_EQ (v.exitCode, 0);
        EXPECT_EQ (v.out, "kasmo-echo 0.5.2\n");
    }
}

TEST_F (ProgramRun, HelpAndListingsFitTheTerminal)
{
    // 80 columns when the output is no terminal, or what COLUMNS says.
    const std::vector<std::vector<std::string>> texts { { "--help" }, { "help", "render" }, { "demo", "--help" }, { "info", "help" }, { "snapshot", "--help" }, { "info" }, { "presets" } };

    // Each COLUMNS value with the longest line allowed: 60 is taken as it is, 2000 is held to 120,
    // and an unset or unreadable value falls back to 80.
    for (const auto& [columns, width] : { std::pair<const char*, size_t> { nullptr, 80 }, { "60", 60 }, { "2000", 120 }, { "wide", 80 } })
    {
        if (columns != nullptr)
            ::setenv ("COLUMNS", columns, 1);
        else
            ::unsetenv ("COLUMNS");

        for (const auto& args : texts)
        {
            SCOPED_TRACE (args.front() + " " + (args.size() > 1 ? args[1] : "") + " COLUMNS=" + (columns != nullptr ? columns : ""));
            const auto r = runProgram (args);
            EXPECT_EQ (r.exitCode, 0) << r.err;
            // Without this, a command that printed nothing would pass the check of its lines.
            EXPECT_GT (r.out.size(), 100u);

            // The presets folder's path stays whole, to be copied.
            const auto presetsFolder = "  " + kasmo::UserPresets::defaultFolder().getFullPathName();

            for (const auto& line : juce::StringArray::fromLines (r.out))
            {
                if (line != presetsFolder)
                {
                    // Counted in characters, not bytes, so a letter that takes several bytes in
                    // UTF-8 counts once.
                    EXPECT_LE (static_cast<size_t> (line.length()), width) << line;
                }
            }
        }
    }

    ::unsetenv ("COLUMNS");
}

TEST_F (ProgramRun, AMistypedCommandIsAnsweredWithTheNearestOne)
{
    const auto r = runProgram ({ "rendr", "in.wav", "out.wav" });
    EXPECT_EQ (r.exitCode, 2);
    EXPECT_EQ (r.err, "kasmo-echo: there is no command \"rendr\"; did you mean \"render\"? (see kasmo-echo --help)\n");
    EXPECT_NE (runProgram ({ "infp" }).err.find ("did you mean \"info\""), std::string::npos);
}

TEST_F (ProgramRun, DashReadsStandardInputAndWritesStandardOutput)
{
    // FLAC on the way in (libsndfile seeks in it) and on the way out.
    const auto dry = bursts (2, 0.5, rate);
    writeSound (file ("in.flac"), dry, rate, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    // The same render from file to file is the reference for the piped one, where --format says
    // what the .flac extension says here.
    ASSERT_EQ (runProgram ({ "render", path ("in.flac"), path ("direct.flac"), "--tail", "0.3" }).exitCode, 0);

    const auto out = juce::File::createTempFile (".flac"), err = juce::File::createTempFile (".err");
    Program program ({ "render", "-", "-", "--format", "flac24", "--tail", "0.3" }, out, err, file ("in.flac"));
    EXPECT_EQ (program.wait(), 0) << err.loadFileAsString();

    // What would go to standard output goes to standard error instead.
    EXPECT_NE (err.loadFileAsString().indexOf ("standard output: 24-bit FLAC, 2 channels"), -1) << err.loadFileAsString();
    const auto piped = readSound (out), direct = readSound (file ("direct.flac"));
    EXPECT_EQ (piped.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    // Compares the decoded samples, not the bytes of the two files.
    EXPECT_TRUE (sameSamples (piped.audio, direct.audio));
    out.deleteFile();
    err.deleteFile();
}

TEST_F (ProgramRun, MistakesOnTheCommandLineEndWithOneLineAndExitCodeTwo)
{
    for (const auto& args : std::vector<std::vector<std::string>> { {}, { "play" }, { "render" }, { "info", "--rate", "0" }, { "snapshot", "x.png", "--scale", "1.1" }, { "demo" } })
    {
        const auto r = runProgram (args);
        EXPECT_EQ (r.exitCode, 2) << r.err;
        // Exactly one line break: a message without its final newline fails, and so does one
        // followed by the usage text.
        EXPECT_EQ (std::count (r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ (r.out, "");
    }
}

TEST_F (ProgramRun, InterruptedRenderLeavesNoOutputAndNoTemporaryFile)
{
    const auto in = longInput();
    const auto inBefore = file ("long.wav").loadFileAsString();
    file ("out.wav").replaceWithText ("the previous take");

    const auto out = juce::File::createTempFile (".out"), err = juce::File::createTempFile (".err");
    Program program ({ "render", in, path ("out.wav"), "--block", "1" }, out, err);

    // Waits until the render is writing its temporary file, then presses Ctrl-C.
    auto writing = false;

    // At most 2000 waits of 5 ms, some ten seconds, so a render that never writes fails the test
    // instead of hanging it. At six bytes for a stereo frame of 24 bits, 100000 bytes are about a
    // third of a second out of twenty, so the signal arrives well before the render's end.
    for (int i = 0; i < 2000 && ! writing; ++i)
    {
        juce::Thread::sleep (5);

        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, ".out.wav.*.part"))
            writing = writing || f.getSize() > 100000;
    }

    ASSERT_TRUE (writing);
    ::kill (program.pid, SIGINT);
    const auto status = program.wait();

    // The program has to end by the signal itself: catching it and returning a code such as 130
    // would fail here.
    EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGINT);
    EXPECT_EQ (names(), (std::vector<std::string> { "long.wav", "out.wav" }));
    EXPECT_EQ (file ("out.wav").loadFileAsString(), "the previous take");
    EXPECT_EQ (file ("long.wav").loadFileAsString(), inBefore);
    out.deleteFile();
    err.deleteFile();
}

TEST_F (ProgramRun, RenderThatRunsOutOfSpaceLeavesNoOutputAndNoTemporaryFile)
{
    writeSound (file ("in.wav"), bursts (2, 2.0, rate), rate);

    // A file-size limit stands in for a full disk: writing fails part-way.
    const auto r = runProgram ({ "render", path ("in.wav"), path ("out.wav") });
    // Shows that the render succeeds without the limit, so that the later failure can only come
    // from it. The output is then deleted, or names() would find it at the end.
    ASSERT_EQ (r.exitCode, 0);
    file ("out.wav").deleteFile();

    rlimit previous {};
    ::getrlimit (RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    // 64 KiB is far less than the render needs: two seconds of 24-bit stereo take 576000 bytes.
    // Only the soft limit is lowered, since an ordinary process could not raise the hard one
    // again. The limit holds for the test process too, so it is put back straight after the run.
    limited.rlim_cur = 64 * 1024;
    ::setrlimit (RLIMIT_FSIZE, &limited);
    // Going past the limit raises SIGXFSZ, which by default kills the process. An ignored signal
    // stays ignored in the started program, so its write returns an error that it can report.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    const auto failed = runProgram ({ "render", path ("in.wav"), path ("out.wav") });
    ::setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_EQ (failed.exitCode, 1);
    EXPECT_NE (failed.err.find ("cannot be written"), std::string::npos) << failed.err;
    EXPECT_EQ (names(), (std::vector<std::string> { "in.wav" }));
}

TEST_F (ProgramRun, ProgressBarShowsOnATerminalOnlyForLongRenders)
{
    // A second of input and a long tail, sample by sample: some seconds of
    // work, longer than the bar's delay (a minute of audio this way renders
    // in under two seconds, and in about half a minute under the sanitizers). Two
    // such renders run side by side, standard error going to a file for one
    // and to a terminal for the other.
    writeSound (file ("in.wav"), bursts (2, 1.0, rate), rate);
    const auto in = path ("in.wav");
#if KASMO_SANITIZED_BUILD
    const std::string tail = "30";
#else
    const std::string tail = "150";
#endif
    const std::vector<std::string> slow { "--block", "1", "--tail", tail };

    const auto out = juce::File::createTempFile (".out"), err = juce::File::createTempFile (".err");
    std::vector<std::string> args { "render", in, path ("a.wav") };
    args.insert (args.end(), slow.begin(), slow.end());
    // Runs alongside the render on the terminal and is waited for only after that one has ended.
    Program toFile (args, out, err);

    // Everything the child needs is made before the fork: it only calls exec.
    const auto onTerminal = path ("b.wav");
    int terminal = -1;
    // The child gets the new terminal as its standard input, output and error, so what the parent
    // reads from it holds both the bar and the ordinary output.
    const auto pid = ::forkpty (&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE (pid, 0);

    // execl returns only when it fails. _exit then ends the child without running the test
    // process's exit handlers or flushing its copied buffers.
    if (pid == 0)
    {
        ::execl (KASMO_ECHO_PROGRAM, KASMO_ECHO_PROGRAM, "render", in.c_str(), onTerminal.c_str(),
                 slow[0].c_str(), slow[1].c_str(), slow[2].c_str(), slow[3].c_str(), nullptr);
        ::_exit (127);
    }

    std::string screen;
    char buffer[4096];

    // Read to the end before waitpid: a child whose terminal buffer is full would block, and the
    // wait with it. On Linux the read fails with EIO once the child has closed its side, so an
    // error is the usual end here.
    for (;;)
    {
        const auto n = ::read (terminal, buffer, sizeof (buffer));

        if (n <= 0)
            break;

        screen.append (buffer, static_cast<size_t> (n));
    }

    int status = 0;
    ::waitpid (pid, &status, 0);
    ::close (terminal);
    const auto fileStatus = toFile.wait();

    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    EXPECT_NE (screen.find ("render ["), std::string::npos) << screen;
    EXPECT_NE (screen.find ("x real time"), std::string::npos) << screen;

    EXPECT_TRUE (WIFEXITED (fileStatus) && WEXITSTATUS (fileStatus) == 0);
    // Nothing at all may reach the file: this render takes as long as the other, so only the
    // missing terminal keeps the bar away.
    EXPECT_EQ (err.loadFileAsString(), "");
    EXPECT_NE (out.loadFileAsString().indexOf ("a.wav: 24-bit WAV"), -1);
    out.deleteFile();
    err.deleteFile();
}
