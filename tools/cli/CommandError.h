#pragma once

#include <stdexcept>
#include <string>

namespace kasmo::cli
{

/**
    A failure that ends a command: its message is printed as one line on
    standard error, and the program exits with the given code.
*/
class CommandError : public std::runtime_error
{
public:
    /** Exit code of a command line that asks for something impossible:
        unknown options or parameters, values that cannot be read. */
    static constexpr int usage = 2;

    /** Exit code of a command that could not be carried out: files that are
        missing or cannot be read or written, a state the processor rejects. */
    static constexpr int failure = 1;

    CommandError (const std::string& message, int exitCodeToUse = failure)
        : std::runtime_error (message), exitCode (exitCodeToUse)
    {
    }

    const int exitCode;
};

} // namespace kasmo::cli
