/*
 * Runs a modem line over a descriptor that was opened elsewhere. The constructor saves the line
 * settings and file flags and switches to raw, non-blocking use; the destructor puts them back and
 * closes the descriptor. Since reads and writes return at once, waiting goes through StopSignals,
 * whose exception can leave writeString and waitForInput. waitForInput tells that bytes have come,
 * and readAvailable takes them without waiting. Device errors are logged, not thrown, along with
 * flags worked out from the driver's error counters.
 */
#include "SerialPort.h"

#include "StopSignals.h"
#include "Stopwatch.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// One byte of the buffer is kept for the closing zero.
constexpr std::size_t MaxReadBytes = SerialPort::ReceiveBufferSize - 1;
// A write may take this long per byte, plus the constant.
constexpr int WriteMillisecondsPerByte = 1;
constexpr int WriteConstantMilliseconds = 10;

// Raw bytes both ways, as a modem line wants: no line editing, echo, signals or newline
// translation. Flow control and the modem-control options stay as the port had them.
termios workingSettings(termios settings) {
    // ISTRIP would cut off the eighth bit, and ICRNL would turn the CR that ends a modem's lines
    // into a newline.
    settings.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | INPCK);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
    settings.c_cflag |= CS8 | CREAD;
    // With both at zero a read returns at once with whatever is queued, even none.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    cfsetispeed(&settings, B19200);
    cfsetospeed(&settings, B19200);
    return settings;
}

void setDtr(int handle, bool raised) {
    int line = TIOCM_DTR;
    ::ioctl(handle, raised ? TIOCMBIS : TIOCMBIC, &line);
}

} // namespace

SerialPort::SerialPort(int portHandle, RunLog& log)
    : m_log(log)
    , m_portHandle(portHandle) {
    // If this fails, m_haveSavedSettings stays false, and the destructor does not write the zeroed
    // settings to the port.
    if (::tcgetattr(m_portHandle, &m_savedSettings) == 0) {
        m_haveSavedSettings = true;
        m_workingSettings = workingSettings(m_savedSettings);
        ::tcsetattr(m_portHandle, TCSANOW, &m_workingSettings);
    }
    // The shell started later must not inherit the modem line.
    ::fcntl(m_portHandle, F_SETFD, FD_CLOEXEC);
    // Waits are bounded by our own time-outs, never by a blocking call.
    m_savedFileFlags = ::fcntl(m_portHandle, F_GETFL);
    if (m_savedFileFlags != -1)
        ::fcntl(m_portHandle, F_SETFL, m_savedFileFlags | O_NONBLOCK);
    ::tcflush(m_portHandle, TCIOFLUSH);
    // Called for its side effect: the counters as they stand become the baseline, so errors from
    // before the session are not reported.
    errorFlags();
    setDtr(m_portHandle, true);
}

SerialPort::~SerialPort() {
    // DTR drops and both queues are emptied before the old settings return, so no bytes left from
    // the session go out at another speed.
    setDtr(m_portHandle, false);
    ::tcflush(m_portHandle, TCIOFLUSH);
    if (m_haveSavedSettings)
        ::tcsetattr(m_portHandle, TCSANOW, &m_savedSettings);
    // The file status flags are shared with whoever passed us the descriptor.
    if (m_savedFileFlags != -1)
        ::fcntl(m_portHandle, F_SETFL, m_savedFileFlags);
    ::close(m_portHandle);
}

unsigned SerialPort::errorFlags() {
    serial_icounter_struct counts{};
    if (::ioctl(m_portHandle, TIOCGICOUNT, &counts) != 0)
        return 0;
    // The driver's counters are running totals, so a changed one means errors since the last call.
    // If overrun goes from 3 to 4 and frame from 0 to 2, the result is 0x02 | 0x08 = 10; the
    // number of errors is not kept.
    unsigned flags = 0;
    if (counts.buf_overrun != m_errorCounts.bufferOverrun)
        flags |= 0x01;
    if (counts.overrun != m_errorCounts.overrun)
        flags |= 0x02;
    if (counts.parity != m_errorCounts.parity)
        flags |= 0x04;
    if (counts.frame != m_errorCounts.frame)
        flags |= 0x08;
    if (counts.brk != m_errorCounts.breaks)
        flags |= 0x10;
    m_errorCounts = {counts.buf_overrun, counts.overrun, counts.parity, counts.frame, counts.brk};
    return flags;
}

void SerialPort::reportErrorFlags(const char* warning) {
    if (unsigned flags = errorFlags())
        m_log.logLine(warning + std::to_string(flags), LogLevel::Normal);
}

std::size_t SerialPort::writeString(std::string_view text) {
    if (text.empty())
        return 0;
    Stopwatch writing;
    // One budget for the whole text: 20 bytes get 20 * 1 + 10 = 30 ms. At 19200 baud a byte of ten
    // bits takes about half a millisecond, so this is roughly twice the time needed.
    long long limitMilliseconds =
        static_cast<long long>(WriteMillisecondsPerByte * text.size() + WriteConstantMilliseconds);
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t count = ::write(m_portHandle, text.data() + written, text.size() - written);
        if (count > 0) {
            written += static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno == EAGAIN) {
            // EAGAIN means the output queue is full, so wait for room, but only for what is left
            // of the budget. The value is never negative, which poll would take as no limit, and
            // it is clamped because poll takes an int.
            int left = static_cast<int>(
                std::min<long long>(writing.millisecondsLeft(limitMilliseconds), INT_MAX));
            if (left == 0)
                break;
            pollfd port{m_portHandle, POLLOUT, 0};
            StopSignals::poll(&port, 1, left);
            continue;
        }
        m_log.logLine("Warning: error writing to port, error code=" + std::to_string(errno),
                      LogLevel::Normal);
        reportErrorFlags("Warning: error writing to port, error flags=");
        return written;
    }
    if (written != text.size())
        m_log.logLine("Warning: probable COM port write timeout", LogLevel::Normal);
    return written;
}

std::size_t SerialPort::readAvailable(ReceiveBuffer& buffer) {
    // Moves the baseline up to now, so that flags reported after a failed read belong to that
    // read.
    errorFlags();
    int queued = 0;
    if (::ioctl(m_portHandle, FIONREAD, &queued) != 0 || queued <= 0) {
        buffer[0] = '\0';
        return 0;
    }
    // Bytes beyond the buffer stay queued for the next call.
    std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(queued), MaxReadBytes);
    ssize_t count;
    do {
        count = ::read(m_portHandle, buffer.data(), wanted);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        if (errno != EAGAIN) {
            m_log.logLine("Warning: error reading to port, error code=" + std::to_string(errno),
                          LogLevel::Normal);
            reportErrorFlags("Warning: error reading from port, error flags=");
        }
        // The count is used as an index below, so -1 must not get there; EAGAIN simply counts as
        // nothing read.
        count = 0;
    }
    buffer[static_cast<std::size_t>(count)] = '\0';
    return static_cast<std::size_t>(count);
}

bool SerialPort::waitForInput(int timeoutMs) {
    pollfd port{m_portHandle, POLLIN, 0};
    int ready = StopSignals::poll(&port, 1, timeoutMs);
    // Looked at before the hang-up case, so bytes that came in ahead of a hang-up are still
    // reported.
    if (ready > 0 && (port.revents & POLLIN))
        return true;
    // A hung-up or closed line reports at once and forever: wait out the time all the same.
    if (ready > 0)
        StopSignals::sleep(timeoutMs);
    return false;
}
