/*
 * Wraps one CLI11 subcommand: declares its options, holds the text the parser writes for them, and
 * checks that text afterwards. addValue and addValues bind an option to storage in this object and
 * record the message that refuses an empty value, so the object must outlive the parse.
 * checkValues belongs between the parse and the action, since it reads the results the parser
 * collected.
 */
#include "ParsedCommand.h"

#include "CommandError.h"
#include "HelpLayout.h"
#include "zavrin/UpdateCheck.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace kasmo::cli
{

// The program's parser owns the subcommand and this object keeps only a reference to it, so the
// program must outlive it.
ParsedCommand::ParsedCommand (CLI::App& program, const std::string& name, const std::string& description)
    : parser (*program.add_subcommand (name, description)),
      commandName (name)
{
    parser.set_version_flag ("--version", version());
}

ParsedCommand::~ParsedCommand() = default;

bool ParsedCommand::wasParsed() const { return parser.parsed(); }

std::string ParsedCommand::version() { return "kasmo-echo " + zavrin::UpdateCheck::getOwnVersion().toStdString(); }

ParsedCommand::Value ParsedCommand::addValue (const std::string& name, const std::string& description, const std::string& needs, const std::string& initial)
{
    // For "--out-dir" and "a folder" the message is "--out-dir needs a folder, not an empty
    // value".
    emptyMessages[name] = name + " needs " + needs + ", not an empty value";
    auto& text = texts.emplace_back (initial);
    return { text, *parser.add_option (name, text, description) };
}

std::vector<std::string>& ParsedCommand::addValues (const std::string& name, const std::string& description, const std::string& emptyMessage)
{
    emptyMessages[name] = emptyMessage;
    auto& list = lists.emplace_back();
    // take_all gathers the values of repeated uses, and it is also the policy by which checkValues
    // exempts the option from its give-it-once rule.
    parser.add_option (name, list, description)->take_all();
    return list;
}

void ParsedCommand::checkValues() const
{
    for (const auto* option : parser.get_options())
    {
        // Switches such as --quiet take no value.
        if (option->get_type_size_max() == 0)
            continue;

        // These are the values from the command line, not the bound text, so an option's initial
        // value is not checked.
        const auto& given = option->results();

        if (std::any_of (given.begin(), given.end(), [] (const std::string& value) { return value.empty(); }))
        {
            // An option added straight to the parser has no message recorded here, hence the
            // general one.
            const auto message = emptyMessages.find (option->get_name());
            throw CommandError (message != emptyMessages.end() ? message->second : option->get_name() + " needs a value, not an empty one", CommandError::usage);
        }

        // "--bpm 90 --bpm 100" holds two results and is refused as "--bpm is given 2 times (90,
        // 100); give it once".
        if (given.size() > 1 && option->get_multi_option_policy() != CLI::MultiOptionPolicy::TakeAll)
        {
            std::string values;

            for (const auto& value : given)
                values += (values.empty() ? "" : ", ") + value;

            throw CommandError (option->get_name() + " is given " + std::to_string (given.size()) + " times (" + values + "); give it once",
                                CommandError::usage);
        }
    }
}

void ParsedCommand::printHelp (std::ostream& out) const { printHelp (parser, "kasmo-echo " + commandName, out); }

void ParsedCommand::printHelp (CLI::App& parser, const std::string& title, std::ostream& out)
{
    out << HelpLayout::wrap (parser.get_formatter()->make_help (&parser, title, CLI::AppFormatMode::Normal), HelpLayout::width());
}

} // namespace kasmo::cli
