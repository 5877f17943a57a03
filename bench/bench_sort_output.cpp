// Figures on a 100 000-row ResultCopy: ordering by "street;bldg" against GNU sort, the OEM
// text report against iconv, and the clipboard text against appending to a std::string.
#include "BenchDirectory.h"
#include "BenchHarness.h"
#include "ClipboardText.h"
#include "ResultCopy.h"
#include "ResultRows.h"
#include "TextReportWriter.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <iconv.h>

namespace {

using Rows = std::vector<std::vector<std::string>>;

const DirectoryDescription& privateDirectory() {
    return directoryDescription(DirectoryId::Private);
}

// Column order matters beyond this query: street is the third column and bldg the fourth, which
// the value(r, 2) and value(r, 3) calls and sort's keys -k3,3 and -k4,4 rely on. There is no order
// by, which does no harm because both sides of each figure start from the one set of rows read
// here.
const char* const HundredThousandRows =
    "select a.fio, a.phone, b.street, a.bldg, a.aprt from priv_phones a, streets b "
    "where a.str_id = b.str_id limit 100000";

// Cells are appended without a column number, so each row must hold its values in the order of the
// directory's resultColumns.
std::shared_ptr<const ResultCopy> copyOf(const Rows& rows) {
    auto stored = std::make_shared<ResultRows>(int(privateDirectory().resultColumns.size()));
    for (const std::vector<std::string>& row : rows) {
        for (const std::string& value : row)
            stored->appendCell(value);
        stored->endRow();
    }
    return std::make_shared<ResultCopy>(privateDirectory(), std::move(stored));
}

// Nothing is quoted or escaped, so a value must hold no tab or line feed; either would shift the
// fields that sort and firstKeyDifference count.
void writeTabSeparated(const Rows& rows, const std::string& path) {
    std::ofstream file(path, std::ios::binary);
    for (const std::vector<std::string>& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c)
            file << (c ? "\t" : "") << row[c];
        file << '\n';
    }
}

// The first row whose keys differ from those of GNU sort's row at the same place, -1 when
// none does. Ties may fall differently (sort compares whole lines last, the copy keeps the
// order of arrival), and that is no difference here.
qint64 firstKeyDifference(const ResultCopy& copy, const std::string& sortedPath) {
    std::ifstream file(sortedPath, std::ios::binary);
    std::string line;
    for (qint64 r = 0; std::getline(file, line); ++r) {
        // Each start is one past a tab. For "A\t1\tS\t5\t7" the tabs are at 1, 3, 5 and 7, so
        // street is 4, bldg is 6 and aprt is 7; the keys are then one character at 4 and one at 6.
        const std::size_t street = line.find('\t', line.find('\t') + 1) + 1;
        const std::size_t bldg = line.find('\t', street) + 1;
        const std::size_t aprt = line.find('\t', bldg);
        if (copy.value(r, 2).toStdString() != line.substr(street, bldg - 1 - street) ||
            copy.value(r, 3).toStdString() != line.substr(bldg, aprt - bldg))
            return r;
    }
    return -1;
}

// UTF-8 to CP866 with iconv, the whole text in one call into a buffer of its size.
double iconvSeconds(const std::string& utf8, std::string& out) {
    // The clock starts before iconv_open, so setting up the converter counts towards the figure.
    const Stopwatch watch;
    iconv_t converter = iconv_open("CP866", "UTF-8");
    if (converter == iconv_t(-1))
        return -1;
    // CP866 takes one byte a character and UTF-8 at least one, so the output cannot outgrow the
    // input's size.
    out.resize(utf8.size());
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* outPointer = out.data();
    std::size_t outLeft = out.size();
    const std::size_t converted = iconv(converter, &in, &inLeft, &outPointer, &outLeft);
    iconv_close(converter);
    // iconv lowers outLeft by what it wrote: four bytes of two Cyrillic letters give two, outLeft
    // ends at 2, and the text is cut from 4 to 2.
    out.resize(out.size() - outLeft);
    return converted == std::size_t(-1) ? -1 : watch.seconds();
}

std::string cp866ToUtf8(const QByteArray& bytes) {
    iconv_t converter = iconv_open("UTF-8", "CP866");
    // One CP866 byte becomes at most three in UTF-8: a Cyrillic letter takes two, a box-drawing
    // character three.
    std::string out(std::size_t(bytes.size()) * 3, '\0');
    char* in = const_cast<char*>(bytes.constData());
    std::size_t inLeft = std::size_t(bytes.size());
    char* outPointer = out.data();
    std::size_t outLeft = out.size();
    iconv(converter, &in, &inLeft, &outPointer, &outLeft);
    iconv_close(converter);
    out.resize(out.size() - outLeft);
    return out;
}

std::size_t utf8Characters(const std::string& text) {
    std::size_t count = 0;
    // Bytes of the form 10xxxxxx continue a character and are skipped, so D0 90 D0 9D counts as 2.
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

// The clipboard text built the plain way: values appended to one reserved std::string,
// each padded to its slot, CR LF after each line.
double appendedTextSeconds(const Rows& rows, const QList<ClipboardColumn>& columns,
                           std::string& text) {
    // Column positions and the line size are worked out before the clock starts, leaving only the
    // appending in the figure. The 2 is for CR LF.
    std::vector<std::size_t> indexes;
    std::size_t lineBytes = 2;
    for (const ClipboardColumn& column : columns) {
        indexes.push_back(std::size_t(privateDirectory().resultColumnIndex(column.field)));
        lineBytes += std::size_t(column.slotWidth) * 2; // a Cyrillic letter is two bytes
    }
    const Stopwatch watch;
    text.clear();
    text.reserve(rows.size() * lineBytes);
    for (const std::vector<std::string>& row : rows) {
        for (std::size_t i = 0; i < indexes.size(); ++i) {
            const std::string& value = row[indexes[i]];
            text += value;
            // Padding counts characters, not bytes: two Cyrillic letters in a slot of 5 get 3
            // spaces. The difference is unsigned, so a value must not be longer than its slot.
            text.append(std::size_t(columns[int(i)].slotWidth) - utf8Characters(value), ' ');
        }
        text += "\r\n";
    }
    return watch.seconds();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string path = benchDatabasePath(argc, argv);
    const SqliteBaseline sqlite(path);
    if (!sqlite.isOpen())
        return 1;
    const Rows rows = sqlite.rows(HundredThousandRows);
    printNote("sort, report and clipboard figures: " + std::to_string(rows.size()) + " rows");
    const std::shared_ptr<const ResultCopy> unsortedCopy = copyOf(rows);
    std::shared_ptr<const ResultCopy> sortedCopy;

    QTemporaryDir folder;
    const std::string unsorted = folder.filePath(QStringLiteral("rows.tsv")).toStdString();
    const std::string sorted = folder.filePath(QStringLiteral("sorted.tsv")).toStdString();
    writeTabSeparated(rows, unsorted);
    // -k3,3 ends the key at the third field; a plain -k3 would run on to the end of the line.
    const std::vector<std::string> sortCommand = {"sort", "-t", "\t", "-k3,3", "-k4,4", unsorted};
    const std::vector<std::string> russian = {"LC_ALL=ru_RU.UTF-8"};
    QString error;
    runFigure(
        {"sort_street_bldg", 0.5},
        [&] { return timeProcess(sortCommand, "/dev/null", "/dev/null", russian); },
        [&] {
            // The previous run's copy is released before the clock starts, so freeing it is not
            // timed.
            sortedCopy.reset();
            const Stopwatch watch;
            sortedCopy = unsortedCopy->orderedBy(QStringLiteral("street;bldg"), &error);
            return sortedCopy ? watch.seconds() : -1.0;
        });
    // The timed runs discard their output, so sort runs once more, untimed, to leave a file for
    // the comparison.
    timeProcess(sortCommand, "/dev/null", sorted, russian);
    if (!sortedCopy)
        return 1;
    if (const qint64 row = firstKeyDifference(*sortedCopy, sorted); row >= 0)
        printNote("sort_street_bldg: from row " + std::to_string(row) + " (" +
                  sortedCopy->value(row, 2).toStdString() + " " +
                  sortedCopy->value(row, 3).toStdString() +
                  ") the order differs from GNU sort's in ru_RU.UTF-8");
    // The report and the clipboard text use the copy in arrival order, because the appended text
    // is built from rows in that same order and the two are compared byte for byte.
    const ResultCopy& copy = *unsortedCopy;

    const TextReportWriter writer(TextCodePage::Oem, QStringLiteral("01.01.2026"),
                                  QStringLiteral("100000 (6054,7 Кб)"));
    QByteArray report;
    auto writeReport = [&] {
        report.clear();
        QBuffer device(&report);
        device.open(QIODevice::WriteOnly);
        const Stopwatch watch;
        const auto outcome = writer.write(copy, device);
        return outcome.result == TextReportWriter::Result::Completed ? watch.seconds() : -1.0;
    };
    // One run ahead of the figure fills report, since iconv's input is that report turned back
    // into UTF-8. Converting it again should give the report's own bytes, which is checked after
    // the figure.
    writeReport();
    const std::string reportUtf8 = cp866ToUtf8(report);
    std::string converted;
    runFigure(
        {"report_oem", 1.5}, [&] { return iconvSeconds(reportUtf8, converted); }, writeReport);
    if (converted != report.toStdString())
        printNote("report_oem: iconv's bytes differ from the report's");

    const QList<ClipboardColumn> columns =
        clipboardColumns(privateDirectory(), privateDirectory().gridColumnOrder);
    const ClipboardTextBuilder clipboard(columns);
    std::string appended;
    QString built;
    runFigure(
        {"clipboard_text", 1.5}, [&] { return appendedTextSeconds(rows, columns, appended); },
        [&] {
            const Stopwatch watch;
            auto outcome = clipboard.build(copy);
            // The time is taken before the text is moved out, so handing it over for the later
            // comparison is not counted.
            const double seconds = watch.seconds();
            built = std::move(outcome.text);
            return outcome.result == ClipboardTextBuilder::Result::Completed ? seconds : -1;
        });
    if (built.toStdString() != appended)
        printNote("clipboard_text: the appended text differs from the clipboard text");
    return 0;
}
