/*
 * Exercises SerialPort on a pseudo-terminal, where the test plays the modem at the master end and
 * the port works on the slave end. A SerialPort takes over the descriptor it is given and closes
 * it when destroyed, so a test opens a fresh one for each port. The simulator's own slave handle
 * stays open beside it and is used to look at line settings and queued input. Warnings go through
 * m_log to the captured console, where silence is checked as well as text.
 */
#include "CapturedConsole.h"
#include "ModemSimulator.h"
#include "RingbridgeProcess.h"
#include "SerialPort.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A pseudo-terminal whose master the test works directly.
class PortTest : public testing::Test {
protected:
    // Line settings belong to the terminal, not to a descriptor, so the simulator's handle shows
    // what SerialPort changed through its own.
    termios settings() const {
        termios settings{};
        tcgetattr(m_modem.slaveHandle(), &settings);
        return settings;
    }
    // A descriptor of the slave that the SerialPort owns and closes.
    int portHandle() const { return ::open(m_modem.slavePath().c_str(), O_RDWR | O_NOCTTY); }
    // Gathers what the port wrote until at least count bytes are there or waitUntil gives up, so
    // the result can be shorter or longer than asked.
    std::string readMaster(std::size_t count) {
        std::string text;
        waitUntil([&] {
            char bytes[256];
            int queued = 0;
            // Asking for the queued amount first keeps the read from blocking when nothing has
            // arrived.
            if (::ioctl(m_modem.masterHandle(), FIONREAD, &queued) == 0 && queued > 0) {
                ssize_t got = ::read(m_modem.masterHandle(), bytes, sizeof bytes);
                if (got > 0)
                    text.append(bytes, static_cast<std::size_t>(got));
            }
            return text.size() >= count;
        });
        return text;
    }

    ModemSimulator m_modem; // not started: the test is the modem
    CapturedConsole m_console;
    // Must stay below m_console: members are built in the order of declaration, and this one needs
    // the console's file.
    RunLog m_log{m_console.file()};
};

TEST_F(PortTest, SetsTheLineAndPutsEverythingBack) {
    // Start from settings unlike those the port applies (9600 baud, 7 bits, parity, two stop
    // bits), so that both the change and the return can be seen.
    termios before = settings();
    cfsetispeed(&before, B9600);
    cfsetospeed(&before, B9600);
    before.c_cflag = (before.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB;
    before.c_iflag |= IXON | IXOFF;
    ASSERT_EQ(tcsetattr(m_modem.slaveHandle(), TCSANOW, &before), 0);
    // tcsetattr reports success even if only some changes were made, so read back what the driver
    // really accepted and compare with that later.
    before = settings();

    int handle = portHandle();
    ASSERT_GE(handle, 0);
    // Kept to show later that the port also restores the file flags, such as non-blocking mode.
    int fileFlags = ::fcntl(handle, F_GETFL);
    // The starting process keeps its own descriptor of the same open port.
    int startersCopy = ::dup(handle);
    {
        SerialPort port(handle, m_log);
        termios during = settings();
        EXPECT_EQ(cfgetispeed(&during), B19200);
        EXPECT_EQ(cfgetospeed(&during), B19200);
        EXPECT_EQ(during.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_FALSE(during.c_cflag & PARENB);
        EXPECT_FALSE(during.c_cflag & CSTOPB);
        // Flow control as the port had it; no line editing or echo on a modem line.
        EXPECT_TRUE(during.c_iflag & IXON);
        EXPECT_TRUE(during.c_iflag & IXOFF);
        EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
        EXPECT_FALSE(during.c_oflag & OPOST);
        // Not to be inherited by the shell the session may start.
        EXPECT_TRUE(::fcntl(handle, F_GETFD) & FD_CLOEXEC);
    }
    termios after = settings();
    EXPECT_EQ(cfgetispeed(&after), B9600);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    // The descriptor is closed, although someone else opened it.
    errno = 0;
    EXPECT_EQ(::fcntl(handle, F_GETFD), -1);
    // EBADF means that the number no longer names an open descriptor; the call failed for no other
    // reason.
    EXPECT_EQ(errno, EBADF);
    // Duplicated descriptors share their file flags, so a non-blocking mode left behind by the
    // port would show up in the starter's copy.
    EXPECT_EQ(::fcntl(startersCopy, F_GETFL), fileFlags);
    ::close(startersCopy);
    // A pseudo-terminal refuses the DTR requests; that is no reason for a message.
    EXPECT_EQ(m_console.text(), "");
}

TEST_F(PortTest, WritesAndReadsBytes) {
    SerialPort port(portHandle(), m_log);
    EXPECT_EQ(port.writeString(""), 0u);
    // Eight characters and the carriage return make 9.
    EXPECT_EQ(port.writeString("AT#CID=1\r"), 9u);
    EXPECT_EQ(readMaster(9), "AT#CID=1\r");

    SerialPort::ReceiveBuffer buffer;
    // Filling the buffer first proves that readAvailable writes the closing zero even when it
    // reads nothing.
    buffer.fill('x');
    EXPECT_EQ(port.readAvailable(buffer), 0u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_FALSE(port.waitForInput(10));

    ASSERT_EQ(::write(m_modem.masterHandle(), "\r\nOK\r\n", 6), 6);
    EXPECT_TRUE(port.waitForInput(5000));
    // waitForInput may return as soon as the first byte is there; wait for all six, or the single
    // read below could come up short.
    waitUntil([&] {
        int queued = 0;
        ::ioctl(m_modem.slaveHandle(), FIONREAD, &queued);
        return queued >= 6;
    });
    ASSERT_EQ(port.readAvailable(buffer), 6u);
    EXPECT_EQ(std::string(buffer.data()), "\r\nOK\r\n");
    EXPECT_EQ(m_console.text(), "");
}

// 4095 bytes and the closing zero need a buffer of 4096. Of the 6000 bytes sent, 1905 are left
// after a full first read.
TEST_F(PortTest, ReadsAtMost4095BytesAtATime) {
    SerialPort port(portHandle(), m_log);
    std::string sent;
    for (int i = 0; i < 6000; ++i)
        sent += static_cast<char>('a' + i % 26);
    ASSERT_EQ(::write(m_modem.masterHandle(), sent.data(), sent.size()),
              static_cast<ssize_t>(sent.size()));
    // The first read can only be full once this much is queued.
    ASSERT_TRUE(waitUntil([&] {
        int queued = 0;
        ::ioctl(m_modem.slaveHandle(), FIONREAD, &queued);
        return queued >= 4095;
    }));
    SerialPort::ReceiveBuffer buffer;
    std::size_t first = port.readAvailable(buffer);
    EXPECT_EQ(first, 4095u);
    std::string received(buffer.data(), first);
    // The rest may come in several portions; each must keep to the limit and end with a zero.
    waitUntil([&] {
        port.waitForInput(10);
        std::size_t count = port.readAvailable(buffer);
        EXPECT_LE(count, 4095u);
        EXPECT_EQ(buffer[count], '\0');
        received.append(buffer.data(), count);
        return received.size() >= sent.size();
    });
    EXPECT_EQ(received, sent);
}

TEST_F(PortTest, AWriteThatCannotFinishWarns) {
    int handle = portHandle();
    SerialPort port(handle, m_log);
    // Fill the line while the modem reads nothing, until not one byte more goes in.
    std::string block(4096, 'x');
    // The line counts as full after three rounds in a row without progress, 20 ms apart, because
    // the system may still move queued bytes on and free some room. The one-byte write fills gaps
    // too small for a block.
    for (int quietRounds = 0; quietRounds < 3;) {
        bool progress = false;
        while (::write(handle, block.data(), block.size()) > 0 || ::write(handle, "x", 1) > 0)
            progress = true;
        // portHandle opens the slave in blocking mode, so EAGAIN relies on SerialPort having made
        // it non-blocking. Filling the line before the port is built would hang.
        ASSERT_EQ(errno, EAGAIN);
        quietRounds = progress ? 0 : quietRounds + 1;
        ::poll(nullptr, 0, 20);
    }
    std::size_t written = port.writeString("ATH0\r");
    // The command has 5 bytes; the return value tells how many went out before the port gave up.
    EXPECT_LT(written, 5u);
    std::string console = m_console.text();
    EXPECT_NE(console.find("Warning: probable COM port write timeout\n"), std::string::npos);
    EXPECT_EQ(bells(console), 1u);
}

// /dev/null is no terminal and is opened for reading only, so the write fails at once with EBADF
// and the warning must carry that number.
TEST_F(PortTest, ADescriptorThatIsNoPortFailsWithWarnings) {
    SerialPort port(::open("/dev/null", O_RDONLY), m_log);
    EXPECT_EQ(port.writeString("ATZ\r"), 0u);
    EXPECT_NE(m_console.text().find("Warning: error writing to port, error code=" +
                                    std::to_string(EBADF)),
              std::string::npos);
    SerialPort::ReceiveBuffer buffer;
    // Reading /dev/null meets the end of file straight away, which counts as no bytes.
    EXPECT_EQ(port.readAvailable(buffer), 0u);
}

} // namespace
