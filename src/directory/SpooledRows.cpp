/*
 * Rows are streamed into a temporary file and then read back through a memory mapping. The Writer
 * gathers cells in a buffer, flushes it at row ends once it holds 1 MiB, and notes where rows
 * begin. finish() appends those offsets after the row data, maps the whole file and passes the
 * mapping to a SpooledRows, which unmaps it when destroyed. Call open() first, then appendCell()
 * and endRow() row by row, then finish() once.
 */
#include "SpooledRows.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t BufferBytes = 1 << 20;

// Copied bytewise because cell texts of any length precede a length, so it may lie at an unaligned
// address.
std::uint32_t readLength(const char* at) {
    std::uint32_t length;
    std::memcpy(&length, at, sizeof length);
    return length;
}

// A file in the temporary folder that only this process can reach: made without a name
// where the file system allows, else made with a private name and unlinked at once.
int openNamelessFile(QString* error) {
    const QByteArray folder = QFile::encodeName(QDir::tempPath());
#ifdef O_TMPFILE
    const int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
#endif
    QByteArray pattern = folder + "/quorvex-rows-XXXXXX";
    // mkostemp fills in the X's in place, so pattern then holds the real name that unlink needs.
    const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (named < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    ::unlink(pattern.constData());
    return named;
}

} // namespace

SpooledRows::~SpooledRows() {
    if (m_base)
        ::munmap(const_cast<char*>(m_base), m_size);
}

// The view points into the mapping, so it must not outlive this object. Out-of-range positions
// give an empty view, just as an empty cell does.
std::string_view SpooledRows::cell(qint64 row, int column) const {
    if (row < 0 || row >= m_rowCount || column < 0 || column >= m_columnCount)
        return {};
    std::uint64_t start;
    std::memcpy(&start, m_index + std::size_t(row) * sizeof start, sizeof start);
    const char* at = m_base + start;
    // Cells have no index of their own, so earlier ones are stepped over: with "ab" in column 0,
    // column 1 starts 4 + 2 = 6 bytes into the row.
    for (int c = 0; c < column; ++c)
        at += sizeof(std::uint32_t) + readLength(at);
    return std::string_view(at + sizeof(std::uint32_t), readLength(at));
}

SpooledRows::Writer::Writer(int columnCount)
    : m_columnCount(columnCount) {}

SpooledRows::Writer::~Writer() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SpooledRows::Writer::open() {
    QString error;
    m_fd = openNamelessFile(&error);
    if (m_fd < 0) {
        fail(error);
        return false;
    }
    m_buffer.reserve(BufferBytes + 4096);
    return true;
}

void SpooledRows::Writer::fail(const QString& what) {
    // The first error is kept, and its text is what makes failed() true from then on.
    if (m_errorText.isEmpty())
        m_errorText = QStringLiteral("Не удалось записать временный файл выборки в %1: %2")
                          .arg(QDir::toNativeSeparators(QDir::tempPath()), what);
}

bool SpooledRows::Writer::writeOut(const char* data, std::size_t size) {
    // write() may take only part of the data, so the loop goes on from where it stopped.
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of zero bytes sets no errno, so it is reported as a full disk.
            fail(QString::fromLocal8Bit(std::strerror(written < 0 ? errno : ENOSPC)));
            return false;
        }
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

void SpooledRows::Writer::appendCell(std::string_view utf8) {
    if (m_cellsInRow == 0)
        m_rowStarts.push_back(m_written);
    if (m_cellsInRow >= m_columnCount)
        return;
    const auto length = std::uint32_t(utf8.size());
    m_buffer.append(reinterpret_cast<const char*>(&length), sizeof length);
    m_buffer.append(utf8.data(), utf8.size());
    // Counts buffered bytes too, so row starts are file offsets whether or not the buffer was
    // flushed.
    m_written += sizeof length + utf8.size();
    ++m_cellsInRow;
}

void SpooledRows::Writer::endRow() {
    if (m_cellsInRow == 0 && m_columnCount > 0)
        m_rowStarts.push_back(m_written);
    while (m_cellsInRow < m_columnCount)
        appendCell({});
    m_cellsInRow = 0;
    if (m_buffer.size() >= BufferBytes && !failed()) {
        if (writeOut(m_buffer.data(), m_buffer.size()))
            m_buffer.clear();
    }
    if (failed())
        m_buffer.clear(); // the rows are lost anyway; keep the memory small
}

std::shared_ptr<const SpooledRows> SpooledRows::Writer::finish() {
    if (m_fd < 0 || failed())
        return nullptr;
    const std::uint64_t rowsEnd = m_written;
    if (!writeOut(m_buffer.data(), m_buffer.size()))
        return nullptr;
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    if (!writeOut(reinterpret_cast<const char*>(m_rowStarts.data()),
                  m_rowStarts.size() * sizeof(std::uint64_t)))
        return nullptr;
    // Rows ("ab", "") and ("c", "d") take 10 bytes each: starts 0 and 10, rowsEnd 20, size 20 + 2
    // * 8 = 36.
    const std::size_t size = std::size_t(rowsEnd) + m_rowStarts.size() * sizeof(std::uint64_t);

    std::shared_ptr<SpooledRows> rows(new SpooledRows);
    rows->m_columnCount = m_columnCount;
    rows->m_rowCount = qint64(m_rowStarts.size());
    // mmap refuses a zero length; without rows the pointers stay null and cell() returns before
    // using them.
    if (size > 0) {
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, m_fd, 0);
        if (mapped == MAP_FAILED) {
            fail(QString::fromLocal8Bit(std::strerror(errno)));
            return nullptr;
        }
        rows->m_base = static_cast<const char*>(mapped);
        rows->m_size = size;
        rows->m_index = rows->m_base + rowsEnd;
    }
    // The mapping keeps the file; without its descriptor a result in many chunks holds none.
    ::close(m_fd);
    // Keeps the destructor from closing the descriptor again, and makes a second finish() return
    // null.
    m_fd = -1;
    std::vector<std::uint64_t>().swap(m_rowStarts);
    return rows;
}
