#include "MkdbOptions.h"

#include "DirectoryGenerator.h"

#include <charconv>
#include <optional>

namespace {

std::optional<std::uint64_t> parseCount(const std::string& text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end)
        return std::nullopt;
    return value;
}

struct NumberOption {
    const char* name;
    std::uint64_t most;
    std::uint64_t MkdbOptions::*field;
    bool seen = false;
};

} // namespace

MkdbOptions parseMkdbArguments(const std::vector<std::string>& arguments) {
    MkdbOptions options;
    std::vector<NumberOption> numbers = {
        {"--private", kMostSubscribers, &MkdbOptions::subscribers},
        {"--plants", kMostOrganisations, &MkdbOptions::organisations},
        {"--seed", UINT64_MAX, &MkdbOptions::seed},
    };
    std::vector<std::string> targets;
    bool optionsEnded = false;

    const auto fail = [&options](std::string message) {
        if (options.error.empty())
            options.error = std::move(message);
    };

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            targets.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            options.helpWanted = true;
            continue;
        }
        if (argument == "--version") {
            options.versionWanted = true;
            continue;
        }
        if (argument == "--add-indexes") {
            options.addIndexes = true;
            continue;
        }

        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        NumberOption* option = nullptr;
        for (NumberOption& candidate : numbers)
            if (name == candidate.name)
                option = &candidate;
        if (!option) {
            fail("unrecognized option '" + name + "'");
            continue;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            fail("option '" + name + "' requires a number");
            continue;
        }
        const std::optional<std::uint64_t> number = parseCount(value);
        if (!number) {
            fail("option '" + name + "' wants a whole number, not '" + value + "'");
            continue;
        }
        if (*number > option->most) {
            fail("option '" + name + "' is at most " + std::to_string(option->most));
            continue;
        }
        options.*(option->field) = *number;
        option->seen = true;
    }

    if (options.helpWanted || options.versionWanted)
        return options;
    for (const NumberOption& option : numbers) {
        if (options.addIndexes && option.seen)
            fail("option '" + std::string(option.name) + "' builds rows; --add-indexes adds "
                 "indexes only");
        else if (!options.addIndexes && !option.seen && option.field != &MkdbOptions::seed)
            fail("missing option '" + std::string(option.name) + "'");
    }
    if (targets.empty())
        fail("missing TARGET (an SQLite file or a postgresql:// URI)");
    else if (targets.size() > 1)
        fail("more than one TARGET: '" + targets[0] + "' and '" + targets[1] + "'");
    else if (targets[0].empty())
        fail("empty TARGET");
    else
        options.target = targets[0];
    return options;
}

std::string mkdbHelpText() {
    return "Usage: quorvex-mkdb --private N --plants M [--seed S] TARGET\n"
           "  or:  quorvex-mkdb --add-indexes TARGET\n"
           "Build a Quorvex directory database of N residential subscribers and M\n"
           "organisations (about three numbers each), with made-up Russian names,\n"
           "streets and telephone numbers. The same sizes and seed give the same data.\n"
           "\n"
           "TARGET is an SQLite file, which is replaced if present (it is built as\n"
           "TARGET.part and renamed when complete), or a PostgreSQL URI such as\n"
           "postgresql://user@host/dbname or postgresql:///dbname?host=/run/postgresql,\n"
           "in which the four directory tables are dropped and made anew in one\n"
           "transaction.\n"
           "\n"
           "  --private N   residential subscribers, 0 to " +
           std::to_string(kMostSubscribers) +
           "\n"
           "  --plants M    organisations, 0 to " +
           std::to_string(kMostOrganisations) +
           "\n"
           "  --seed S      seed of the made-up data (default " +
           std::to_string(MkdbOptions::kDefaultSeed) +
           ")\n"
           "  --add-indexes add the indexes that the searches use to the directory\n"
           "                database TARGET as it is (built elsewhere or by an older\n"
           "                version), leaving its rows alone; the directory works\n"
           "                without them, only its searches read whole tables\n"
           "  -h, --help    display this help and exit\n"
           "      --version output version information and exit\n"
           "\n"
           "Exit status: 0 when built, 1 when the target cannot be reached or written,\n"
           "2 for a bad command line.\n";
}
