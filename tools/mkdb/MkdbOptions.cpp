/*
 * Turns the command line into an MkdbOptions value and holds the help text. A first pass reads the
 * arguments one by one, storing numbers through a table of member pointers and the import's words
 * through takeImportOption. The checks after it cover what depends on several options together:
 * limits that vary with the phone digits, options that exclude each other, and the target. A bad
 * command line is reported in options.error, which holds the first message only, so the caller has
 * to look there before using the other fields.
 */
#include "MkdbOptions.h"

#include "DirectoryGenerator.h"
#include "ImportWarnings.h"
#include "PhonePlan.h"
#include "PostgresDirectoryWriter.h"

#include <charconv>
#include <optional>

namespace {

// A whole number from 0 to 2^64 - 1 in decimal digits. from_chars takes no leading space or plus
// sign and, for an unsigned type, no minus sign, and it reports a number that is too large as an
// error.
std::optional<std::uint64_t> parseCount(const std::string& text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The last test refuses text after the digits: "12x" stops at the x, before the end.
    if (text.empty() || error != std::errc{} || stop != end)
        return std::nullopt;
    return value;
}

// Takes a copy to lower the case in, so the caller still has the text as typed for its message.
std::optional<SourceEncoding> parseEncoding(std::string text) {
    // Only A to Z change, by the 32 that lie between the cases in ASCII, so the result does not
    // depend on the locale: "UTF-8" becomes "utf-8".
    for (char& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (text == "auto")
        return SourceEncoding::Detect;
    if (text == "utf-8" || text == "utf8")
        return SourceEncoding::Utf8;
    if (text == "windows-1251" || text == "cp1251")
        return SourceEncoding::Windows1251;
    return std::nullopt;
}

// The options of an import, which take a word rather than a number.
void takeImportOption(MkdbOptions& options, const std::string& name, const std::string& value,
                      std::string& error) {
    // The names handled here are repeated in the importOption test of parseMkdbArguments. A new
    // option has to be added in both: there to be recognized and given its value, here to be
    // stored. An unknown name would change nothing and set no error.
    if (name == "--import") {
        options.importSource = value;
        if (value.empty())
            error = "empty SOURCE of '--import'";
    } else if (name == "--encoding") {
        const std::optional<SourceEncoding> encoding = parseEncoding(value);
        if (encoding)
            options.encoding = *encoding;
        else
            error = "option '--encoding' wants auto, utf-8 or windows-1251, not '" + value + "'";
    } else if (name == "--export-timeout") {
        const std::optional<std::uint64_t> seconds = parseCount(value);
        // 86400 seconds are one day. The upper bound also keeps the cast to int within range, and
        // 0 is refused.
        if (seconds && *seconds > 0 && *seconds <= 86400)
            options.exportTimeout = static_cast<int>(*seconds);
        else
            error = "option '--export-timeout' wants seconds from 1 to 86400, not '" +
                    escapedText(value) + "'";
    } else if (name == "--grant") {
        options.grantRole = value;
        if (value.empty())
            error = "empty ROLE of '--grant'";
    } else if (name == "--fail-on") {
        // The masks of repeated options add up: "--fail-on quote --fail-on length" gives 2 | 8 =
        // 10. For the other options here a later value replaces the earlier one.
        const std::optional<std::uint32_t> kinds = parseWarningKinds(value);
        if (kinds)
            options.failingKinds |= *kinds;
        else
            error = "option '--fail-on' wants all or kinds among fields, quote, encoding, "
                    "length, number, duplicate-key, reference, duplicate-phone, phone, empty, "
                    "unreadable, line-break, not '" +
                    escapedText(value) + "'";
    }
}

// One row of the table of numeric options, which lets a single loop look up, limit and store them
// all.
struct NumberOption {
    const char* name;
    std::uint64_t most;
    // The member that receives the number. The checks after the loop also compare it to tell which
    // option a row stands for.
    std::uint64_t MkdbOptions::*field;
    // Tells an option given as 0 from one not given: "--private 0" is a valid size, while leaving
    // --private out is an error when data is made up.
    bool seen = false;
};

} // namespace

MkdbOptions parseMkdbArguments(const std::vector<std::string>& arguments) {
    MkdbOptions options;
    std::vector<NumberOption> numbers = {
        // Their limits depend on --phone-digits, and are checked once it is known.
        {"--private", UINT64_MAX, &MkdbOptions::subscribers},
        {"--plants", UINT64_MAX, &MkdbOptions::organisations},
        {"--seed", UINT64_MAX, &MkdbOptions::seed},
        {"--phone-digits", PhonePlan::MostDigits, &MkdbOptions::phoneDigits},
    };
    std::vector<std::string> targets;
    // Set by "--", after which every argument is a target, even one that begins with "-".
    bool optionsEnded = false;

    // Keeps the first message and drops the later ones, so parsing can go on after an error and
    // the order of the checks decides what the user sees. After "--private x" the later "missing
    // option '--private'" is dropped in favour of the complaint about x.
    const auto fail = [&options](std::string message) {
        if (options.error.empty())
            options.error = std::move(message);
    };

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An empty argument and a lone "-" count as targets too; a single empty one is reported as
        // an empty TARGET at the end.
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            targets.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // Options without a value are compared whole, so "--help=x" does not match here and ends
        // up as an unrecognized option.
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

        // Only the first "=" divides name from value: "--import=a=b" has the value "a=b". Without
        // one, the whole argument is the name.
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        // Points into numbers, which must not grow while the loop runs, or the pointer would
        // dangle.
        NumberOption* option = nullptr;
        for (NumberOption& candidate : numbers)
            if (name == candidate.name)
                option = &candidate;
        const bool importOption = name == "--import" || name == "--encoding" ||
                                  name == "--fail-on" || name == "--export-timeout" ||
                                  name == "--grant";
        if (!option && !importOption) {
            // An unknown option takes no value, so the argument after it is read on its own.
            fail("unrecognized option '" + name + "'");
            continue;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is the value whatever it looks like, and the loop skips it: in
            // "--private --seed" the word "--seed" is taken as the number and refused.
            value = arguments[++i];
        } else {
            fail("option '" + name + "' requires " + (option ? "a number" : "a value"));
            continue;
        }
        if (importOption) {
            // Collected apart, so that the message goes through fail and cannot replace an earlier
            // one.
            std::string error;
            takeImportOption(options, name, value, error);
            if (!error.empty())
                fail(error);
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
        // Reached only by a number within the row's limit, so a refused one leaves the field and
        // seen as they were. When an option is repeated, the last accepted value stays.
        options.*(option->field) = *number;
        option->seen = true;
    }

    // Returns before the checks below, so "--help" alone is not answered with a missing TARGET. An
    // error found while reading the arguments stays in options.error beside the flag.
    if (options.helpWanted || options.versionWanted)
        return options;
    if (options.phoneDigits < PhonePlan::DefaultDigits)
        fail("option '--phone-digits' is at least " + std::to_string(PhonePlan::DefaultDigits));
    const int digits = static_cast<int>(options.phoneDigits);
    // Compares one size with what the chosen number length allows. It runs on sizes already
    // stored, as --phone-digits may stand after them on the command line.
    const auto checkMost = [&](const char* name, std::uint64_t value, std::uint64_t most) {
        if (value <= most)
            return;
        std::string message = "option '" + std::string(name) + "' is at most " +
                              std::to_string(most) + " with numbers of " + std::to_string(digits) +
                              " digits";
        // The hint names the next length, --phone-digits 8 when numbers have 7 digits, and is left
        // out at the greatest length, where one more digit would be refused.
        if (digits < PhonePlan::MostDigits)
            message += " (--phone-digits " + std::to_string(digits + 1) +
                       " gives room for ten "
                       "times as many)";
        fail(message);
    };
    // With too few digits the error is already recorded, and the limits are not worked out for a
    // length that is not accepted.
    if (options.phoneDigits >= PhonePlan::DefaultDigits) {
        checkMost("--private", options.subscribers, mostSubscribers(digits));
        checkMost("--plants", options.organisations, mostOrganisations(digits));
    }
    // Judged by the stored source, so an empty SOURCE does not count as an import; it has its own
    // error by now.
    const bool importing = !options.importSource.empty();
    if (importing && options.addIndexes)
        fail("options '--import' and '--add-indexes' do not go together");
    // Each way of running allows different numbers: an import takes only --phone-digits,
    // --add-indexes takes none, and made-up data needs both --private and --plants while --seed
    // and --phone-digits may be left out.
    for (const NumberOption& option : numbers) {
        if (importing && option.seen && option.field != &MkdbOptions::phoneDigits)
            fail("option '" + std::string(option.name) + "' makes data up; '--import' reads it");
        else if (options.addIndexes && option.seen)
            fail("option '" + std::string(option.name) +
                 "' builds rows; --add-indexes adds "
                 "indexes only");
        else if (!importing && !options.addIndexes && !option.seen &&
                 option.field != &MkdbOptions::seed && option.field != &MkdbOptions::phoneDigits)
            fail("missing option '" + std::string(option.name) + "'");
    }
    if (!importing && (options.failingKinds != 0 || options.encoding != SourceEncoding::Detect))
        fail("options '--encoding' and '--fail-on' go with '--import'");
    // The target is looked at here before its own checks, hence the test for an empty list; a
    // missing one is reported just below.
    if (!options.grantRole.empty() && options.addIndexes)
        fail("option '--grant' goes with a new edition, not with '--add-indexes'");
    else if (!options.grantRole.empty() && !targets.empty() && !isPostgresUri(targets[0]))
        fail("option '--grant' goes with a postgresql:// TARGET");
    // The target is stored only when there is exactly one and it is not empty. Messages show
    // targets through withoutPassword, since a PostgreSQL URI can carry a password.
    if (targets.empty())
        fail("missing TARGET (an SQLite file or a postgresql:// URI)");
    else if (targets.size() > 1)
        fail("more than one TARGET: '" + withoutPassword(targets[0]) + "' and '" +
             withoutPassword(targets[1]) + "'");
    else if (targets[0].empty())
        fail("empty TARGET");
    else
        options.target = targets[0];
    return options;
}

// The greatest sizes and the default seed come from the constants and follow them by themselves.
// The kinds of --fail-on, the encodings and the other defaults are written out by hand and have to
// be changed together with the parsing above; the kinds also stand in the error message of
// takeImportOption and in the names of ImportWarnings.cpp.
std::string mkdbHelpText() {
    return "Usage: quorvex-mkdb --private N --plants M [--seed S] TARGET\n"
           "  or:  quorvex-mkdb --import SOURCE [--encoding E] [--fail-on KINDS]\n"
           "                    [--export-timeout SECONDS] [--phone-digits D] TARGET\n"
           "  or:  quorvex-mkdb --add-indexes TARGET\n"
           "(either of the first two takes --grant ROLE with a postgresql:// TARGET)\n"
           "Build a Quorvex directory database of N residential subscribers and M\n"
           "organisations (about three numbers each), with made-up Russian names,\n"
           "streets and telephone numbers. The same sizes and seed give the same data.\n"
           "Or import a desk's directory from SOURCE: a folder of CSV files\n"
           "(streets.csv, priv_phones.csv, plant_address.csv, plant_phones.csv) or an\n"
           "MS Access file (.mdb, .accdb), read through mdb-export of mdbtools.\n"
           "\n"
           "TARGET is an SQLite file, which is replaced if present (it is built in a\n"
           "new file of a unique name beside it, TARGET.PID.XXXXXXXX.part, renamed\n"
           "when complete and removed when the build fails or is interrupted, or by\n"
           "the next build when its process died; the target keeps its mode, owner\n"
           "and group, and a stale -journal or -wal of it is removed first), or a\n"
           "PostgreSQL URI such as\n"
           "postgresql://user@host/dbname or postgresql:///dbname?host=/run/postgresql,\n"
           "in which the new edition is built beside the live one (in the schema\n"
           "quorvex_new_edition, in one transaction) and swapped in under a short\n"
           "lock, keeping the live tables' owner and privileges: searches go on\n"
           "during the build. A failed or interrupted build leaves the live\n"
           "directory as it was; a second build into the same database is refused\n"
           "while one runs.\n"
           "\n"
           "  --private N   residential subscribers, 0 to " +
           std::to_string(MostSubscribers) +
           " (7-digit numbers)\n"
           "  --plants M    organisations, 0 to " +
           std::to_string(MostOrganisations) +
           " (7-digit numbers)\n"
           "  --seed S      seed of the made-up data (default " +
           std::to_string(MkdbOptions::DefaultSeed) +
           ")\n"
           "  --phone-digits D  numbers of D digits, 7 (default) to 10: each digit over\n"
           "                7 allows ten times the subscribers and organisations, for a\n"
           "                directory of more than 5000000 (the phone columns are then\n"
           "                declared D long, and an import takes numbers of up to D\n"
           "                digits as they are)\n"
           "  --import SOURCE  read the directory from SOURCE\n"
           "  --encoding E  the source files' code page: auto (default: UTF-8 when\n"
           "                valid or marked, else Windows-1251), utf-8, windows-1251\n"
           "  --fail-on KINDS  end the import, writing nothing, at the first case of\n"
           "                these kinds (comma-separated, or all): fields, quote,\n"
           "                encoding, length, number, duplicate-key, reference,\n"
           "                duplicate-phone, phone, empty, unreadable, line-break;\n"
           "                otherwise each is a warning\n"
           "  --export-timeout SECONDS  end mdb-export, and the import, when it sends\n"
           "                nothing for this long while it exports a table (default 60)\n"
           "  --grant ROLE  PostgreSQL: give ROLE, the desks' role, what the searches\n"
           "                need on the new edition (SELECT on its tables, USAGE on\n"
           "                their schema)\n"
           "  --add-indexes add the indexes that the searches use to the directory\n"
           "                database TARGET as it is (built elsewhere or by an older\n"
           "                version), leaving its rows alone; the directory works\n"
           "                without them, only its searches read whole tables\n"
           "  -h, --help    display this help and exit\n"
           "      --version output version information and exit\n"
           "\n"
           "Exit status: 0 when built, 1 when the target cannot be reached or written,\n"
           "2 for a bad command line, 3 when the source cannot be read, 4 when the\n"
           "source is refused (a table or column missing, or a case of --fail-on).\n";
}
