#include "CommandLine.h"

#include "ArgumentText.h"
#include "CommandError.h"
#include "DemoCommand.h"
#include "InfoCommand.h"
#include "NearestName.h"
#include "PresetsCommand.h"
#include "RenderCommand.h"
#include "SnapshotCommand.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>

namespace kasmo::cli
{
namespace
{
const char* const programHelp = "Kasmo Echo, the warm analog delay of Mirrowfen Audio, from the command line.";

using Commands = std::vector<std::unique_ptr<ParsedCommand>>;

/** The command of that name among the program's, or nullptr. */
const ParsedCommand* commandNamed (const Commands& commands, const std::string& name)
{
    for (const auto& command : commands)
        if (command->getName() == name)
            return command.get();

    return nullptr;
}

/** `kasmo-echo help [COMMAND]`: the program's help, or one command's. */
std::unique_ptr<ParsedCommand> addHelp (CLI::App& program, const Commands& commands)
{
    auto help = std::make_unique<ParsedCommand> (program, "help", "Show the help of the program or of one command");
    const auto topic = help->addValue ("COMMAND", "The command to explain", "a command's name (see kasmo-echo --help)");

    help->setAction ([&program, &commands, &asked = topic.text] (std::ostream& out, std::ostream&) {
        if (asked.empty())
        {
            ParsedCommand::printHelp (program, program.get_name(), out);
            return;
        }

        const auto* explained = commandNamed (commands, asked);

        if (explained == nullptr)
            throw CommandError ("there is no command \"" + asked + "\" (see kasmo-echo --help)", CommandError::usage);

        explained->printHelp (out);
    });

    return help;
}

/** Answers what needs no parsing: a mistyped command, with the nearest one,
    and "kasmo-echo COMMAND help", as "help COMMAND" does. The exit code when
    it answered. */
std::optional<int> answerBeforeParsing (const Commands& commands, const std::vector<std::string>& arguments, std::ostream& out,
                                        std::ostream& err)
{
    if (arguments.size() < 2 || (! arguments[1].empty() && arguments[1][0] == '-'))
        return {};

    const auto& word = arguments[1];
    const auto* command = commandNamed (commands, word);

    if (command == nullptr)
    {
        std::vector<std::string> names;

        for (const auto& each : commands)
            names.push_back (each->getName());

        err << "kasmo-echo: there is no command \"" << word << "\"" << NearestName::suggestion (word, names) << " (see kasmo-echo --help)\n";
        return CommandError::usage;
    }

    if (arguments.size() == 3 && arguments[2] == "help")
    {
        command->printHelp (out);
        return 0;
    }

    return {};
}

/** What the parser itself ends: help, the version, a command line it cannot
    read. The exit code when it ended the run. */
std::optional<int> parse (CLI::App& program, const std::vector<std::string>& arguments, const Commands& commands, std::ostream& out,
                          std::ostream& err)
{
    std::vector<const char*> argv;

    for (const auto& argument : arguments)
        argv.push_back (argument.c_str());

    const auto parsed = [&commands]() -> const ParsedCommand* {
        for (const auto& command : commands)
            if (command->wasParsed())
                return command.get();

        return nullptr;
    };

    try
    {
        program.parse (static_cast<int> (argv.size()), argv.data());
        return {};
    }
    catch (const CLI::CallForHelp&)
    {
        // The help of the command it was asked of.
        if (const auto* command = parsed())
            command->printHelp (out);
        else
            ParsedCommand::printHelp (program, program.get_name(), out);

        return 0;
    }
    catch (const CLI::CallForVersion& e)
    {
        out << e.what() << "\n";
        return 0;
    }
    catch (const CLI::ParseError& e)
    {
        const auto* command = parsed();
        err << "kasmo-echo" << (command != nullptr ? " " + command->getName() : std::string()) << ": " << e.what() << " (see --help)\n";
        return CommandError::usage;
    }
}
} // namespace

int CommandLine::run (int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    const auto arguments = ArgumentText::decodeAll (argc, argv);

    CLI::App program (programHelp, "kasmo-echo");
    program.require_subcommand (1);
    program.set_version_flag ("--version", ParsedCommand::version());
    program.footer ("Run `kasmo-echo help COMMAND` or `kasmo-echo COMMAND --help` for a command's options.");
    program.get_formatter()->column_width (26);
    // A second value of an option that takes one is refused by the command, in words of its own.
    program.option_defaults()->multi_option_policy (CLI::MultiOptionPolicy::TakeLast);

    // Each command adds its own options, in the order the help lists them.
    Commands commands;
    commands.push_back (RenderCommand::addTo (program));
    commands.push_back (DemoCommand::addTo (program));
    commands.push_back (InfoCommand::addTo (program));
    commands.push_back (SnapshotCommand::addTo (program));
    commands.push_back (PresetsCommand::addTo (program));
    commands.push_back (addHelp (program, commands));

    if (const auto answered = answerBeforeParsing (commands, arguments, out, err))
        return *answered;

    if (const auto ended = parse (program, arguments, commands, out, err))
        return *ended;

    for (const auto& command : commands)
    {
        if (! command->wasParsed())
            continue;

        try
        {
            command->checkValues();
            command->run (out, err);
        }
        catch (const CommandError& e)
        {
            err << "kasmo-echo " << command->getName() << ": " << e.what() << "\n";
            return e.exitCode;
        }
        catch (const std::exception& e)
        {
            err << "kasmo-echo " << command->getName() << ": " << e.what() << "\n";
            return CommandError::failure;
        }
    }

    return 0;
}

} // namespace kasmo::cli
