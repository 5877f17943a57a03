/*
 * Turns the starter's arguments into one StarterCommand. The first argument alone picks the form:
 * a number option, --mgetty, or else a port for a modem session. Bad usage is not thrown but
 * returned as text in usageError, and the other fields may then be half filled, so a caller must
 * look at usageError before it uses them.
 */
#include "StarterCommand.h"

#include <algorithm>

namespace {

constexpr std::string_view NumberSource = "number";

bool isNumberOption(std::string_view argument) {
    return argument == "--number" || argument == "--name" || argument == "--source";
}

// --number, --name and --source in any order, each once, each with its value; --number is
// required.
StarterCommand numberCommand(const std::vector<std::string_view>& arguments) {
    StarterCommand command;
    command.mode = StarterCommand::Mode::Number;
    command.source = NumberSource;
    std::vector<std::string_view> seen;
    // Options and values are read in pairs: in "--number 123 --name Ann" the options stand at 0
    // and 2, their values at 1 and 3.
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        std::string_view option = arguments[i];
        if (!isNumberOption(option)) {
            command.usageError = "unexpected argument " + std::string(option);
            return command;
        }
        if (std::find(seen.begin(), seen.end(), option) != seen.end()) {
            command.usageError = std::string(option) + " is given twice";
            return command;
        }
        seen.push_back(option);
        if (i + 1 >= arguments.size()) {
            command.usageError = std::string(option) + " needs a value";
            return command;
        }
        // The value is taken as it stands, even when it looks like an option: "--number --name"
        // gives the number "--name".
        std::string value(arguments[i + 1]);
        if (option == "--number")
            command.number = value;
        else if (option == "--name")
            command.name = value;
        else
            command.source = value;
    }
    // Looks for the option, not for a non-empty number, so an empty value passes here.
    if (std::find(seen.begin(), seen.end(), "--number") == seen.end())
        command.usageError = "--name and --source go with --number NUMBER";
    return command;
}

// mgetty runs "<program> <tty> <CallerID> <Name> <dist-ring-nr.> <Called Nr.>".
StarterCommand mgettyCommand(const std::vector<std::string_view>& arguments) {
    StarterCommand command;
    command.mode = StarterCommand::Mode::Mgetty;
    // The count includes --mgetty itself, so three means option, tty and number.
    if (arguments.size() < 3) {
        command.usageError = "--mgetty needs the tty and the caller's number";
        return command;
    }
    command.source = std::string(arguments[1]);
    command.number = std::string(arguments[2]);
    if (arguments.size() > 3)
        command.name = std::string(arguments[3]);
    return command;
}

} // namespace

StarterCommand parseStarterCommand(const std::vector<std::string_view>& arguments) {
    // No arguments give a modem session with portArgument unset.
    if (arguments.empty())
        return {};
    if (isNumberOption(arguments[0]))
        return numberCommand(arguments);
    if (arguments[0] == "--mgetty")
        return mgettyCommand(arguments);
    // An option is never taken for a port: a mistyped one would start a modem session.
    if (arguments[0].substr(0, 2) == "--") {
        StarterCommand command;
        command.usageError = "unknown option " + std::string(arguments[0]);
        return command;
    }
    // A modem session reads only its first argument.
    StarterCommand command;
    command.portArgument = std::string(arguments[0]);
    return command;
}
