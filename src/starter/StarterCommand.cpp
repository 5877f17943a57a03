/*
 * Turns the program's arguments into a StarterCommand, with the first argument choosing between a
 * number, an mgetty call and a modem session. Faults are not thrown but described in usageError.
 * Fields read before the fault stay filled, so usageError has to be looked at first.
 */
#include "StarterCommand.h"

namespace {

constexpr std::string_view NumberSource = "number";

StarterCommand numberCommand(const std::vector<std::string_view>& arguments) {
    StarterCommand command;
    command.mode = StarterCommand::Mode::Number;
    command.source = NumberSource;
    bool haveNumber = false;
    // Options and values come in pairs. In "--number 123 --name" the step to i = 2 finds no value
    // after it and reports that.
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        std::string_view option = arguments[i];
        if (i + 1 >= arguments.size()) {
            command.usageError = std::string(option) + " needs a value";
            return command;
        }
        std::string value(arguments[i + 1]);
        // A second --number falls through to the last branch and is refused, while for a repeated
        // --name or --source the last value wins.
        if (option == "--number" && !haveNumber) {
            command.number = value;
            haveNumber = true;
        } else if (option == "--name") {
            command.name = value;
        } else if (option == "--source") {
            command.source = value;
        } else {
            command.usageError = "unexpected argument " + std::string(option);
            return command;
        }
    }
    return command;
}

// mgetty runs "<program> <tty> <CallerID> <Name> <dist-ring-nr.> <Called Nr.>".
StarterCommand mgettyCommand(const std::vector<std::string_view>& arguments) {
    StarterCommand command;
    command.mode = StarterCommand::Mode::Mgetty;
    // Index 0 is "--mgetty" itself, so the tty is at 1 and the number at 2. The name may be
    // missing, and anything after it is ignored.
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
    // The defaults stand for a modem session without a port argument.
    if (arguments.empty())
        return {};
    if (arguments[0] == "--number")
        return numberCommand(arguments);
    if (arguments[0] == "--mgetty")
        return mgettyCommand(arguments);
    // A modem session reads only its first argument.
    StarterCommand command;
    command.portArgument = std::string(arguments[0]);
    return command;
}
