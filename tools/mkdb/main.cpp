// quorvex-mkdb: builds a directory database for the Quorvex shell; see --help.
#include "AddSearchIndexes.h"
#include "DirectoryGenerator.h"
#include "FileSizeLimit.h"
#include "ImportCommand.h"
#include "MkdbOptions.h"
#include "PostgresDirectoryWriter.h"
#include "SqliteDirectoryWriter.h"
#include "TemporaryTargetFile.h"

#include <iostream>
#include <memory>

namespace {

// Exit statuses used here: 1 when opening, filling, committing or indexing the target throws, 2
// when the arguments are refused before any target is opened.
constexpr int ExitTargetFailed = 1;
constexpr int ExitBadArguments = 2;

// Picks the writer from the form of the target alone; the grant role is passed on only for a
// PostgreSQL URI. The caller owns the writer and must commit it.
std::unique_ptr<DirectoryWriter> openWriter(const MkdbOptions& options) {
    if (isPostgresUri(options.target))
        return std::make_unique<PostgresDirectoryWriter>(
            options.target, WriterOpening::NewDirectory, options.grantRole);
    return std::make_unique<SqliteDirectoryWriter>(options.target);
}

} // namespace

int main(int argc, char** argv) {
    const MkdbOptions options = parseMkdbArguments(std::vector<std::string>(argv + 1, argv + argc));
    // Help and version are tested before the parse error, so if several are set, help wins, then
    // version, and the status is 0.
    if (options.helpWanted) {
        std::cout << mkdbHelpText();
        return 0;
    }
    if (options.versionWanted) {
        std::cout << ProgramName << " " << QUORVEX_VERSION << "\n";
        return 0;
    }
    if (!options.error.empty()) {
        std::cerr << ProgramName << ": " << options.error << "\n"
                  << "Try '" << ProgramName << " --help' for more information.\n";
        return ExitBadArguments;
    }

    // Must come before any writer is opened, so that a signal during the build finds the handlers
    // in place.
    removeTemporaryFilesOnInterruption();
    // A build past ulimit -f then fails with a message and removes its temporary file.
    reportWritesPastTheFileSizeLimit();
    const std::string shownTarget = withoutPassword(options.target);
    // Adding indexes ends the run here, so an import source given as well is not read.
    if (options.addIndexes) {
        try {
            addSearchIndexes(options.target);
            std::cout << ProgramName << ": added the search indexes to " << shownTarget << "\n";
        } catch (const std::exception& error) {
            std::cerr << ProgramName << ": " << error.what() << "\n";
            return ExitTargetFailed;
        }
        return 0;
    }
    try {
        // The import gets a function instead of an open writer, so the target is not opened before
        // runImport calls it. Capturing by reference is sound because options outlives the call.
        if (!options.importSource.empty())
            return runImport(
                options, [&options] { return openWriter(options); }, shownTarget);
        const std::unique_ptr<DirectoryWriter> writer = openWriter(options);
        const DirectoryCounts counts =
            buildDirectory({options.subscribers, options.organisations, options.seed,
                            static_cast<int>(options.phoneDigits)},
                           *writer);
        // Reached only if buildDirectory did not throw. The success line follows the commit, so a
        // failed commit prints an error and returns 1 instead.
        writer->commit();
        std::cout << ProgramName << ": built " << shownTarget << ": " << counts.subscribers
                  << " subscribers, " << counts.organisations << " organisations with "
                  << counts.organisationPhones << " numbers, " << counts.streets << " streets\n";
    } catch (const std::exception& error) {
        std::cerr << ProgramName << ": " << error.what() << "\n";
        return ExitTargetFailed;
    }
    return 0;
}
