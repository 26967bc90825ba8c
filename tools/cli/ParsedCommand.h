#pragma once

#include <deque>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace CLI
{
class App;
class Option;
} // namespace CLI

namespace kasmo::cli
{

/**
    One command of kasmo-echo as its parser takes it: the command, its
    options with the values given, and what it does with them. Each command
    makes its own (RenderCommand::addTo, InfoCommand::addTo, ...): it adds its
    options here and sets its action; the program then only parses and
    dispatches (CommandLine).

    Every option that takes a value refuses an empty one, with a message of
    the option's own that says what it takes, and an option that takes one
    value refuses a second: the parser would keep the last without a word.
*/
class ParsedCommand
{
public:
    /** What the command does with the values given. Throws CommandError. */
    using Action = std::function<void (std::ostream& out, std::ostream& err)>;

    /** Adds the command, with --help and --version, to the program's parser. */
    ParsedCommand (CLI::App& program, const std::string& name, const std::string& description);
    ~ParsedCommand();

    const std::string& getName() const noexcept { return commandName; }

    /** The command's own parser, for what the helpers below do not set. */
    CLI::App& getParser() const noexcept { return parser; }

    /** A value the command takes: its text as given (empty until parsed,
        or when not given) and its option, to set more of it. */
    struct Value
    {
        std::string& text;
        CLI::Option& option;
    };

    /** Adds an option, or an argument when the name has no dashes, that
        takes one value; needs says what the value is ("a tempo, 20 to 999
        BPM"), for the message that refuses an empty one. */
    Value addValue (const std::string& name, const std::string& description, const std::string& needs, const std::string& initial = {});

    /** Adds an option or argument that takes every value given, in order;
        emptyMessage refuses an empty one. */
    std::vector<std::string>& addValues (const std::string& name, const std::string& description, const std::string& emptyMessage);

    void setAction (Action actionToRun) { action = std::move (actionToRun); }

    /** True when the command line named this command. */
    bool wasParsed() const;

    /** Throws CommandError (usage) for an empty value, or for a second value
        of an option that takes one. */
    void checkValues() const;

    /** Does what the command was asked, once its arguments are parsed and
        checked. Throws CommandError. Message thread. */
    void run (std::ostream& out, std::ostream& err) const { action (out, err); }

    /** Writes the command's help, laid out for the reader's terminal. */
    void printHelp (std::ostream& out) const;

    /** Writes the help of a parser (the program's, or a command's) laid out
        for the reader's terminal; title names it in the usage line. */
    static void printHelp (CLI::App& parser, const std::string& title, std::ostream& out);

    /** The program's name and version: "kasmo-echo 0.5.2". */
    static std::string version();

private:
    CLI::App& parser;
    std::string commandName;
    Action action;
    std::map<std::string, std::string> emptyMessages;
    // Where the parser writes the values: a deque never moves what it holds.
    std::deque<std::string> texts;
    std::deque<std::vector<std::string>> lists;

    ParsedCommand (const ParsedCommand&) = delete;
    ParsedCommand& operator= (const ParsedCommand&) = delete;
};

} // namespace kasmo::cli
