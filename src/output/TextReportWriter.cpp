#include "TextReportWriter.h"

#include "Selection.h"
#include "TextReportLayout.h"

#include <QFileDevice>
#include <QIODevice>

#include <vector>

namespace {

// Bytes are gathered in chunks of about this size and written as one.
constexpr std::size_t ChunkBytes = 64 * 1024;

// Converts values into the code page as they come (one byte per character, "?" for a
// character the page lacks) and writes the bytes a chunk at a time.
class ChunkedOutput {
public:
    ChunkedOutput(QIODevice& device, TextCodePage codePage)
        : m_device(device)
        , m_page(codePageOf(codePage)) {
        m_bytes.reserve(ChunkBytes + 4096);
    }

    // Returns the characters written.
    std::size_t append(std::string_view utf8) {
        const std::size_t before = m_bytes.size();
        CodePage::appendFromUtf8(m_bytes, utf8, m_page);
        return m_bytes.size() - before;
    }
    // Blanks on the right up to the width; a longer value is written whole.
    void appendPadded(std::string_view utf8, int width) {
        const std::size_t written = append(utf8);
        if (written < std::size_t(width))
            m_bytes.append(std::size_t(width) - written, ' ');
    }
    void endLine() { m_bytes.append("\r\n", 2); }
    void appendLine(const QString& text) {
        append(text.toUtf8().toStdString());
        endLine();
    }

    // Writes the gathered bytes when the chunk is full; false when the device failed.
    bool flushIfFull() { return m_bytes.size() < ChunkBytes || flush(); }

    bool flush() {
        const qint64 size = static_cast<qint64>(m_bytes.size());
        const bool written = size == 0 || m_device.write(m_bytes.data(), size) == size;
        m_bytes.clear(); // keeps the capacity
        return written;
    }

private:
    QIODevice& m_device;
    CodePage::Page m_page;
    std::string m_bytes;
};

QString deviceError(const QIODevice& device) {
    const QString text = device.errorString();
    return text.isEmpty() ? QStringLiteral("Unknown error") : text;
}

} // namespace

TextReportWriter::TextReportWriter(TextCodePage codePage, QString date, QString counterCaption)
    : m_codePage(codePage)
    , m_date(std::move(date))
    , m_counterCaption(std::move(counterCaption)) {}

TextReportWriter::Outcome TextReportWriter::write(const Selection& selection, QIODevice& device,
                                                  const ProgressCallback& progress) const {
    return write(selection, textReportLayout(selection.description().id), device, progress);
}

TextReportWriter::Outcome TextReportWriter::write(const Selection& selection,
                                                  const TextReportLayout& layout, QIODevice& device,
                                                  const ProgressCallback& progress) const {
    const DirectoryDescription& directory = selection.description();

    struct Column {
        int valueIndex; // result column, -1 for a field the selection lacks
        int width;      // 0: written unpadded
    };
    std::vector<Column> plan;
    for (const TextReportColumn& column : layout.columns)
        plan.push_back(
            {directory.resultColumnIndex(column.field), column.padded ? column.width : 0});

    ChunkedOutput output(device, m_codePage);
    const QString heading = layout.columnHeading();
    output.appendLine(layout.title);
    output.appendLine(layout.dateLine(m_date, m_counterCaption));
    output.endLine();
    output.appendLine(heading);
    output.appendLine(QString(heading.size() + 1, QLatin1Char('_')));
    output.endLine();

    Outcome outcome;
    const ProgressSchedule schedule(selection.recordCount());
    bool deviceFailed = false;
    QString readError;
    const bool read = selection.forEachRecordUtf8(
        [&](qint64, const std::string_view* values) {
            for (const Column& column : plan) {
                const std::string_view value =
                    column.valueIndex >= 0 ? values[column.valueIndex] : std::string_view();
                if (column.width > 0)
                    output.appendPadded(value, column.width);
                else
                    output.append(value);
            }
            output.endLine();
            const qint64 done = ++outcome.recordsWritten;
            if (!output.flushIfFull()) {
                deviceFailed = true;
                return false;
            }
            if (schedule.isReportPoint(done) && progress && !progress(schedule.position(done))) {
                output.endLine();
                output.appendLine(CancelledNotice);
                outcome.result = Result::Cancelled;
                return false;
            }
            return true;
        },
        &readError);

    if (!deviceFailed && !output.flush())
        deviceFailed = true;
    // A buffered file reports a full disk only when its buffer goes out.
    if (!deviceFailed)
        if (auto* file = qobject_cast<QFileDevice*>(&device); file && !file->flush())
            deviceFailed = true;

    if (deviceFailed) {
        outcome.result = Result::Failed;
        outcome.errorText = deviceError(device);
    } else if (!read && outcome.result != Result::Cancelled) {
        outcome.result = Result::Failed;
        outcome.errorText = readError;
    }
    return outcome;
}
