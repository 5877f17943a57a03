#include "ClipboardText.h"

#include "Selection.h"
#include "TextReportLayout.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

#ifdef __SSE2__
// Decodes the run of ASCII bytes or of two-byte sequences that starts a block of 16 bytes,
// writing up to 16 units; returns the bytes taken (0 when the block starts with neither)
// and adds the units to target.
std::size_t decodeBlock(const unsigned char* byte, char16_t*& target) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(byte));
    const unsigned nonAscii = unsigned(_mm_movemask_epi8(block));
    if ((nonAscii & 1) == 0) { // the block starts with ASCII: widen its run
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target), _mm_unpacklo_epi8(block, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 8), _mm_unpackhi_epi8(block, zero));
        const std::size_t run = nonAscii == 0 ? 16 : std::size_t(__builtin_ctz(nonAscii));
        target += run;
        return run;
    }
    // Little-endian 16-bit lanes: lead in the low byte, continuation in the high one. A lead
    // of C0 or C1 would be overlong and goes to the full decoder.
    const __m128i pattern = _mm_cmpeq_epi16(_mm_and_si128(block, _mm_set1_epi16(short(0xC0E0))),
                                            _mm_set1_epi16(short(0x80C0)));
    const __m128i overlong =
        _mm_cmpeq_epi16(_mm_and_si128(block, _mm_set1_epi16(0x001E)), _mm_setzero_si128());
    const unsigned pairs = unsigned(_mm_movemask_epi8(_mm_andnot_si128(overlong, pattern)));
    const std::size_t count = std::size_t(__builtin_ctz(~pairs)) / 2; // leading pairs
    if (count == 0)
        return 0;
    const __m128i units =
        _mm_or_si128(_mm_slli_epi16(_mm_and_si128(block, _mm_set1_epi16(0x001F)), 6),
                     _mm_and_si128(_mm_srli_epi16(block, 8), _mm_set1_epi16(0x003F)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target), units);
    target += count;
    return count * 2;
}
#endif

// Blanks from first to last, in blocks of 8 units: up to 7 more units after last are
// written, which the next slot, the line end or the slack takes.
void fillBlanks(QChar* first, QChar* last) {
#ifdef __SSE2__
    const __m128i blanks = _mm_set1_epi16(' ');
    for (QChar* at = first; at < last; at += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), blanks);
#else
    std::fill(first, last, QLatin1Char(' '));
#endif
}

// Decodes UTF-8 into out, which has room for value.size() units (a block never writes more
// units than there are bytes left). The letters of the directories (ASCII and two-byte
// Cyrillic) are decoded here, runs of them 16 bytes at a time; a value with anything else
// goes to the full decoder. Returns the units written.
qsizetype decodeInto(QChar* out, std::string_view value, QStringDecoder& fullDecoder) {
    const auto* byte = reinterpret_cast<const unsigned char*>(value.data());
    const auto* end = byte + value.size();
    char16_t* target = reinterpret_cast<char16_t*>(out);
    while (byte < end) {
#ifdef __SSE2__
        // Whole blocks only: the bytes after a value may lie past its storage.
        if (end - byte >= 16) {
            if (const std::size_t taken = decodeBlock(byte, target)) {
                byte += taken;
                continue;
            }
        }
#endif
        const unsigned char lead = *byte;
        if (lead < 0x80) {
            *target++ = lead;
            ++byte;
        } else if (lead >= 0xC2 && lead <= 0xDF && byte + 1 < end && (byte[1] & 0xC0) == 0x80) {
            *target++ = char16_t(((lead & 0x1F) << 6) | (byte[1] & 0x3F));
            byte += 2;
        } else {
            return fullDecoder.appendToBuffer(
                       out, QByteArrayView(value.data(), qsizetype(value.size()))) -
                   out;
        }
    }
    return reinterpret_cast<QChar*>(target) - out;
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
            fillBlanks(data + at + written, data + at + slot);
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
