#pragma once

#include "RunLog.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <termios.h>

// An open serial port for one session: 19200 baud, 8 data bits, no parity, one stop bit, and
// DTR raised, from construction to destruction; then the port's own settings are put back and
// the descriptor is closed, also one inherited from the starting process. Set-up results are
// not checked: on a descriptor that is not a serial port (or on a pseudo-terminal, which has no
// modem lines) the object still works as far as the device allows.
class SerialPort {
public:
    static constexpr std::size_t ReceiveBufferSize = 4096;
    using ReceiveBuffer = std::array<char, ReceiveBufferSize>;

    SerialPort(int portHandle, RunLog& log);
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Writes the bytes; returns how many went out within the write time-outs.
    std::size_t writeString(std::string_view text);
    // Reads what the input queue holds, at most 4095 bytes, and ends it with a zero byte;
    // returns the count, 0 at once when nothing waits.
    std::size_t readAvailable(ReceiveBuffer& buffer);
    // Waits at most timeoutMs for bytes to arrive. Returns whether some did.
    bool waitForInput(int timeoutMs);

    int handle() const { return m_portHandle; }

private:
    // The port's line errors since the last call, as the flags overrun (2), parity (4),
    // framing (8), break (16) and input-buffer overrun (1); 0 where the driver keeps none.
    unsigned errorFlags();
    void reportErrorFlags(const char* warning);

    RunLog& m_log;
    int m_portHandle;
    bool m_haveSavedSettings = false;
    termios m_savedSettings{};
    termios m_workingSettings{};
    int m_savedFileFlags = -1;
    struct ErrorCounts {
        int bufferOverrun = 0, overrun = 0, parity = 0, frame = 0, breaks = 0;
    } m_errorCounts;
};
