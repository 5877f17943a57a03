#include "ClipboardText.h"

#include "Selection.h"
#include "TextReportLayout.h"

#include <QStringDecoder>

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

QList<ClipboardColumn> clipboardColumns(const DirectoryDescription& directory,
                                        const QStringList& gridColumnOrder) {
    QList<ClipboardColumn> columns;
    for (const QString& field : gridColumnOrder) {
        const int index = directory.resultColumnIndex(field);
        if (index >= 0)
            columns.append({field, directory.resultColumns[index].declaredLength + 1});
    }
    return columns;
}

qsizetype ClipboardTextBuilder::lineLength() const {
    qsizetype length = 2;
    for (const ClipboardColumn& column : m_columns)
        length += column.slotWidth;
    return length;
}

namespace {

// Room kept after the text, so that a value can be decoded in place before its length is
// known (one UTF-8 byte gives at most one UTF-16 unit).
constexpr qsizetype Slack = 256;

// The slots are written whole, value and blanks, so the new room needs no filling.
bool resizeText(QString& text, qsizetype size) {
    try {
        text.resize(size);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Decodes UTF-8 into out, which has room for value.size() units. The letters of the
// directories (ASCII and two-byte Cyrillic) are decoded here; a value with anything else
// goes to the full decoder. Returns the units written.
qsizetype decodeInto(QChar* out, std::string_view value, QStringDecoder& fullDecoder) {
    const auto* byte = reinterpret_cast<const unsigned char*>(value.data());
    const auto* end = byte + value.size();
    QChar* target = out;
    while (byte < end) {
        const unsigned char lead = *byte;
        if (lead < 0x80) {
            *target++ = QChar(lead);
            ++byte;
        } else if (lead >= 0xC2 && lead <= 0xDF && byte + 1 < end && (byte[1] & 0xC0) == 0x80) {
            *target++ = QChar(char16_t(((lead & 0x1F) << 6) | (byte[1] & 0x3F)));
            byte += 2;
        } else {
            return fullDecoder.appendToBuffer(
                       out, QByteArrayView(value.data(), qsizetype(value.size()))) -
                   out;
        }
    }
    return target - out;
}

} // namespace

ClipboardTextBuilder::Outcome ClipboardTextBuilder::build(const Selection& selection,
                                                          const ProgressCallback& progress) const {
    const DirectoryDescription& directory = selection.description();
    struct Slot {
        int valueIndex; // result column, -1 for a field the selection lacks
        int width;
    };
    std::vector<Slot> plan;
    for (const ClipboardColumn& column : m_columns)
        plan.push_back({directory.resultColumnIndex(column.field), column.slotWidth});

    Outcome outcome;
    const qint64 recordCount = selection.recordCount();
    const qsizetype line = lineLength();
    const qsizetype trailer = 2 + CancelledNotice.size();
    QString& text = outcome.text;
    // The room for the whole text is taken before the first record is read.
    if (recordCount > (std::numeric_limits<qsizetype>::max() / 4 - trailer - Slack) / line ||
        !resizeText(text, recordCount * line + trailer + Slack)) {
        outcome.result = Result::OutOfMemory;
        text = QString();
        return outcome;
    }

    QStringDecoder fromUtf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString longValue; // a value too long to decode in place
    const ProgressSchedule schedule(recordCount);
    qint64 done = 0;
    qsizetype end = 0; // where the next line starts
    bool outOfMemory = false;
    selection.forEachRecordUtf8([&](qint64, const std::string_view* values) {
        // Room for one more line is always there; this only guards the estimate.
        if (end + line + Slack > text.size() &&
            !resizeText(text,
                        std::max(text.size() + text.size() / 2, end + line + trailer + Slack))) {
            outOfMemory = true;
            return false;
        }
        QChar* data = text.data();
        qsizetype at = end;
        for (const Slot& column : plan) {
            const int slot = column.width;
            const int index = column.valueIndex;
            const std::string_view value = index >= 0 ? values[index] : std::string_view();
            qsizetype written;
            if (at + qsizetype(value.size()) <= text.size()) {
                // What runs past the slot is written over by the slots that follow.
                written = decodeInto(data + at, value, fromUtf8);
            } else {
                longValue = fromUtf8(QByteArrayView(value.data(), qsizetype(value.size())));
                written = std::min<qsizetype>(longValue.size(), slot - 1);
                std::copy_n(longValue.constData(), written, data + at);
            }
            // A value as long as its slot would touch the next: one blank stays.
            written = std::min<qsizetype>(written, slot - 1);
            std::fill(data + at + written, data + at + slot, QLatin1Char(' '));
            at += slot;
        }
        data[at] = QLatin1Char('\r');
        data[at + 1] = QLatin1Char('\n');
        end = at + 2;
        ++done;
        if (progress && schedule.isReportPoint(done) && !progress(schedule.position(done))) {
            outcome.result = Result::Cancelled;
            return false;
        }
        return true;
    });

    if (outOfMemory) {
        outcome.result = Result::OutOfMemory;
        text = QString();
    } else {
        text.truncate(end);
        if (outcome.result == Result::Cancelled)
            text += QLatin1String("\r\n") + CancelledNotice;
    }
    return outcome;
}
