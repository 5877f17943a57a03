/*
 * Runs one import from start to exit code. The source is opened and prepared first, then the
 * target is opened, filled and committed, so what prepare refuses stops the import before a writer
 * exists. Two callbacks feed a progress line, and each warning clears that line before it prints.
 * Refused and unreadable sources become exit codes here, while other exceptions go on to the
 * caller.
 */
#include "ImportCommand.h"

#include "DirectoryImporter.h"
#include "DirectoryWriter.h"
#include "ImportSource.h"
#include "ImportWarnings.h"
#include "MkdbOptions.h"

#include <chrono>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace {

constexpr auto ProgressInterval = std::chrono::milliseconds(200);
using Clock = std::chrono::steady_clock;

// One line on the terminal, rewritten in place; nothing at all when the standard error
// is not a terminal (a log or a pipe gets the listing and the summary only).
class TerminalProgress {
public:
    TerminalProgress()
        : m_enabled(::isatty(STDERR_FILENO) == 1)
        , m_start(Clock::now()) {}

    void show(const std::string& table, std::uint64_t rows, std::uint64_t bytesRead,
              std::uint64_t bytesTotal) {
        if (!m_enabled)
            return;
        // Counted before the throttle below, so that rows of calls that show nothing still enter
        // the total and the rate.
        const std::uint64_t allRows = rowsSoFar(table, rows);
        const Clock::time_point now = Clock::now();
        // A change of table shows at once; within one table the line is renewed at most every 200
        // ms.
        if (table == m_table && now - m_shownAt < ProgressInterval)
            return;
        m_table = table;
        m_shownAt = now;
        const double seconds = std::chrono::duration<double>(now - m_start).count();
        std::ostringstream line;
        // The carriage return and the erase sequence wipe the old line, so a shorter text leaves
        // no remains of a longer one. A source of 0 bytes shows 100% instead of dividing by zero.
        line << "\r\033[K" << table << ": " << rows << " rows, "
             << (bytesTotal ? bytesRead * 100 / bytesTotal : 100) << "%, "
             << static_cast<std::uint64_t>(seconds > 0 ? allRows / seconds : 0) << " rows/s";
        std::cerr << line.str() << std::flush;
        m_visible = true;
    }

    // The index phase, whose steps take seconds each on a large directory.
    void showIndexStep(std::size_t step, std::size_t steps) {
        if (!m_enabled)
            return;
        std::cerr << "\r\033[Kbuilding the search indexes: step " << step + 1 << " of " << steps
                  << std::flush;
        m_visible = true;
    }

    void clear() {
        if (m_visible)
            std::cerr << "\r\033[K" << std::flush;
        m_visible = false;
    }

private:
    // Rows of the tables before this one, plus this one's.
    std::uint64_t rowsSoFar(const std::string& table, std::uint64_t rows) {
        // The last count of the previous table is added once, when the name changes: 100 rows of
        // streets, then 5 of priv_phones, give 105. The first call adds 0.
        if (table != m_countedTable) {
            m_finishedRows += m_lastRows;
            m_countedTable = table;
        }
        m_lastRows = rows;
        return m_finishedRows + rows;
    }

    bool m_enabled;
    bool m_visible = false;
    Clock::time_point m_start;
    Clock::time_point m_shownAt{};
    std::string m_table, m_countedTable;
    std::uint64_t m_finishedRows = 0, m_lastRows = 0;
};

void printSummary(const std::string& source, const std::string& target,
                  const std::vector<ImportedCounts>& counts, const ImportWarnings& warnings,
                  double seconds) {
    std::ostringstream text;
    text << ProgramName << ": imported " << source << " into " << target << " in " << std::fixed
         << std::setprecision(1) << seconds << " s\n";
    text << "  " << std::left << std::setw(15) << "table" << std::right << std::setw(10) << "read"
         << std::setw(10) << "written"
         << "\n";
    for (const ImportedCounts& table : counts)
        text << "  " << std::left << std::setw(15) << table.table << std::right << std::setw(10)
             << table.read << std::setw(10) << table.written << "\n";
    text << "  warnings: " << warnings.summary() << "\n";
    std::cout << text.str();
}

} // namespace

int runImport(const MkdbOptions& options,
              const std::function<std::unique_ptr<DirectoryWriter>()>& openTarget,
              const std::string& shownTarget) {
    const Clock::time_point start = Clock::now();
    TerminalProgress progress;
    // The callback holds a reference to the progress line, which is declared earlier and so
    // outlives the warnings.
    ImportWarnings warnings(options.failingKinds, [&progress](const std::string& line) {
        progress.clear();
        std::cerr << ProgramName << ": " << line << "\n";
    });
    // The cases found before a failure of the target are listed all the same.
    struct ListHeldCases {
        // Declared after the warnings, this guard is destroyed before them. Its destructor runs on
        // a return as well as on an exception that unwinds through here, and after the handlers
        // below have printed their lines.
        ImportWarnings& warnings;
        ~ListHeldCases() { warnings.flush(); }
    } listHeldCases{warnings};
    try {
        ImportSource source(options.importSource, options.exportTimeout);
        DirectoryImporter importer(source, options.encoding, warnings,
                                   static_cast<int>(options.phoneDigits));
        importer.prepare();
        // Asked after prepare, since the source notes its files as they are opened, and before
        // openTarget, so that the writer is not made for a file that is being read.
        if (source.isReadFrom(options.target))
            throw SourceRefused(options.target +
                                ": error: the target is the source or one of its files");
        const std::unique_ptr<DirectoryWriter> writer = openTarget();
        const std::vector<ImportedCounts> counts = importer.writeInto(
            *writer,
            [&progress](const std::string& table, std::uint64_t rows, std::uint64_t bytesRead,
                        std::uint64_t bytesTotal) {
                progress.show(table, rows, bytesRead, bytesTotal);
            },
            [&progress](std::size_t step, std::size_t steps) {
                progress.showIndexStep(step, steps);
            });
        // The summary comes after the commit: when the commit throws, no import is reported as
        // done.
        writer->commit();
        progress.clear();
        printSummary(options.importSource, shownTarget, counts, warnings,
                     std::chrono::duration<double>(Clock::now() - start).count());
        return 0;
    } catch (const SourceRefused& refused) {
        progress.clear();
        // The refusal can hold several lines, one for each problem; each gets the program name in
        // front.
        std::istringstream lines(refused.what());
        for (std::string line; std::getline(lines, line);)
            std::cerr << ProgramName << ": " << line << "\n";
        std::cerr << ProgramName << ": nothing imported; " << shownTarget << " is as it was\n";
        return ExitSourceRefused;
    } catch (const SourceUnreadable& unreadable) {
        progress.clear();
        std::cerr << ProgramName << ": " << unreadable.what() << "\n";
        return ExitSourceUnreadable;
    }
}
