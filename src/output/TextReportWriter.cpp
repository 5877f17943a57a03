#include "TextReportWriter.h"

#include "Selection.h"
#include "TextReportLayout.h"

#include <QFileDevice>
#include <QIODevice>

namespace {

const QLatin1String LineEnd("\r\n");

// Text is gathered in chunks of about this many characters, converted and written as one.
constexpr qsizetype ChunkCharacters = 64 * 1024;

// Gathers lines, converts them to the code page a chunk at a time and writes the bytes.
class ChunkedOutput {
public:
    ChunkedOutput(QIODevice& device, TextCodePage codePage)
        : m_device(device)
        , m_encoder(codePage)
    {
        m_text.reserve(ChunkCharacters + 4096);
        m_bytes.reserve(ChunkCharacters + 4096);
    }

    QString& text() { return m_text; }

    // Writes the gathered text when the chunk is full; false when the device failed.
    bool flushIfFull() { return m_text.size() < ChunkCharacters || flush(); }

    bool flush()
    {
        if (m_text.isEmpty())
            return true;
        m_bytes.clear();
        m_encoder.append(m_bytes, m_text);
        m_text.clear(); // keeps the capacity
        const qint64 size = static_cast<qint64>(m_bytes.size());
        return m_device.write(m_bytes.data(), size) == size;
    }

private:
    QIODevice& m_device;
    ReportEncoder m_encoder;
    QString m_text;
    std::string m_bytes;
};

void appendPadded(QString& line, QStringView value, int width)
{
    line.append(value);
    const qsizetype missing = width - characterCount(value);
    if (missing > 0)
        line.resize(line.size() + missing, QLatin1Char(' '));
}

QString deviceError(const QIODevice& device)
{
    const QString text = device.errorString();
    return text.isEmpty() ? QStringLiteral("Unknown error") : text;
}

} // namespace

TextReportWriter::TextReportWriter(TextCodePage codePage, QString date, QString counterCaption)
    : m_codePage(codePage)
    , m_date(std::move(date))
    , m_counterCaption(std::move(counterCaption))
{
}

TextReportWriter::Outcome TextReportWriter::write(const Selection& selection, QIODevice& device,
                                                  const ProgressCallback& progress) const
{
    const DirectoryDescription& directory = selection.description();
    const TextReportLayout& layout = textReportLayout(directory.id);

    QList<int> valueIndexes;
    for (const TextReportColumn& column : layout.columns)
        valueIndexes.append(directory.resultColumnIndex(column.field));

    ChunkedOutput output(device, m_codePage);
    QString& text = output.text();
    const QString heading = layout.columnHeading();
    text += layout.title + LineEnd;
    text += layout.dateLine(m_date, m_counterCaption) + LineEnd;
    text += LineEnd;
    text += heading + LineEnd;
    text += QString(heading.size() + 1, QLatin1Char('_')) + LineEnd;
    text += LineEnd;

    Outcome outcome;
    const ProgressSchedule schedule(selection.recordCount());
    bool deviceFailed = false;
    QString readError;
    const bool read = selection.forEachRecord(
        [&](qint64, const QStringList& values) {
            for (qsizetype i = 0; i < valueIndexes.size(); ++i) {
                const int index = valueIndexes[i];
                const QStringView value =
                    index >= 0 && index < values.size() ? QStringView(values[index]) : QStringView();
                const TextReportColumn& column = layout.columns[i];
                if (column.padded)
                    appendPadded(text, value, column.width);
                else
                    text.append(value);
            }
            text += LineEnd;
            const qint64 done = ++outcome.recordsWritten;
            if (!output.flushIfFull()) {
                deviceFailed = true;
                return false;
            }
            if (schedule.isReportPoint(done) && progress && !progress(schedule.position(done))) {
                text += LineEnd;
                text += CancelledNotice + LineEnd;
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
