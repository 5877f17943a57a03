/*
 * Runs TCommIO on the slave side of a pseudo-terminal while the test plays the modem on the master
 * side. Settings and PortHandle reach the slave, ReadMaster collects what the port sent, and
 * warnings go through m_log into m_console, where a test can look for them. A TCommIO takes over
 * the descriptor it is given, so tests that look at the line afterwards use the simulator's own
 * descriptor or a duplicate.
 */
#include "CapturedConsole.h"
#include "ModemSimulator.h"
#include "RingbridgeProcess.h"
#include "TCommIO.h"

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
    // Line settings belong to the terminal, not to a descriptor, so the simulator's descriptor
    // shows what TCommIO has set, even after TCommIO has closed its own.
    termios Settings() const {
        termios settings{};
        tcgetattr(m_modem.SlaveHandle(), &settings);
        return settings;
    }
    // A descriptor of the slave that the TCommIO owns and closes.
    int PortHandle() const { return ::open(m_modem.SlavePath().c_str(), O_RDWR | O_NOCTTY); }
    // Collects until count bytes are there or WaitUntil gives up, and then returns what it has, so
    // a shortfall shows in the caller's comparison. Asking FIONREAD first keeps read from blocking
    // on an empty line. The result can be longer than count.
    std::string ReadMaster(std::size_t count) {
        std::string text;
        WaitUntil([&] {
            char bytes[256];
            int queued = 0;
            if (::ioctl(m_modem.MasterHandle(), FIONREAD, &queued) == 0 && queued > 0) {
                ssize_t got = ::read(m_modem.MasterHandle(), bytes, sizeof bytes);
                if (got > 0)
                    text.append(bytes, static_cast<std::size_t>(got));
            }
            return text.size() >= count;
        });
        return text;
    }

    // m_log is built from m_console's file, so m_console must stay declared before it.
    ModemSimulator m_modem; // not started: the test is the modem
    CapturedConsole m_console;
    TRunLog m_log{m_console.File()};
};

TEST_F(PortTest, SetsTheLineAndPutsEverythingBack) {
    // Speed, character size, parity and stop bits are set to differ from what the port will use,
    // so that a missing restore shows.
    termios before = Settings();
    cfsetispeed(&before, B9600);
    cfsetospeed(&before, B9600);
    before.c_cflag = (before.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB;
    before.c_iflag |= IXON | IXOFF;
    ASSERT_EQ(tcsetattr(m_modem.SlaveHandle(), TCSANOW, &before), 0);
    // Read back because tcsetattr reports success even when it could make just some of the
    // changes; the later comparison needs the settings really in force.
    before = Settings();

    int handle = PortHandle();
    ASSERT_GE(handle, 0);
    int fileFlags = ::fcntl(handle, F_GETFL);
    // The starting process keeps its own descriptor of the same open port.
    int startersCopy = ::dup(handle);
    {
        TCommIO port(handle, m_log);
        termios during = Settings();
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
    // The scope has ended, so the destructor has already put the settings back and closed the
    // descriptor.
    termios after = Settings();
    EXPECT_EQ(cfgetispeed(&after), B9600);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    // The descriptor is closed, although someone else opened it.
    errno = 0;
    EXPECT_EQ(::fcntl(handle, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
    // Status flags are shared by duplicated descriptors. Had the port left its non-blocking mode
    // on, the starter's copy would show it here.
    EXPECT_EQ(::fcntl(startersCopy, F_GETFL), fileFlags);
    ::close(startersCopy);
    // A pseudo-terminal refuses the DTR requests; that is no reason for a message.
    EXPECT_EQ(m_console.Text(), "");
}

TEST_F(PortTest, WritesAndReadsBytes) {
    TCommIO port(PortHandle(), m_log);
    EXPECT_EQ(port.WriteString(""), 0u);
    EXPECT_EQ(port.WriteString("AT#CID=1\r"), 9u);
    EXPECT_EQ(ReadMaster(9), "AT#CID=1\r");

    TCommIO::ReceiveBuffer buffer;
    // The filling proves that an empty read still writes the closing zero.
    buffer.fill('x');
    EXPECT_EQ(port.ReadAvailable(buffer), 0u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_FALSE(port.WaitForInput(10));

    ASSERT_EQ(::write(m_modem.MasterHandle(), "\r\nOK\r\n", 6), 6);
    EXPECT_TRUE(port.WaitForInput(5000));
    // WaitForInput may return at the first byte, so the test waits until all six are queued before
    // it expects them in one read.
    WaitUntil([&] {
        int queued = 0;
        ::ioctl(m_modem.SlaveHandle(), FIONREAD, &queued);
        return queued >= 6;
    });
    ASSERT_EQ(port.ReadAvailable(buffer), 6u);
    EXPECT_EQ(std::string(buffer.data()), "\r\nOK\r\n");
    EXPECT_EQ(m_console.Text(), "");
}

TEST_F(PortTest, ReadsAtMost4095BytesAtATime) {
    TCommIO port(PortHandle(), m_log);
    std::string sent;
    for (int i = 0; i < 6000; ++i)
        sent += static_cast<char>('a' + i % 26);
    ASSERT_EQ(::write(m_modem.MasterHandle(), sent.data(), sent.size()),
              static_cast<ssize_t>(sent.size()));
    // The first read can fill its limit of 4095 bytes only if as many are queued. Of the 6000
    // sent, 1905 are then left for the loop below, whatever pieces they come in.
    ASSERT_TRUE(WaitUntil([&] {
        int queued = 0;
        ::ioctl(m_modem.SlaveHandle(), FIONREAD, &queued);
        return queued >= 4095;
    }));
    TCommIO::ReceiveBuffer buffer;
    std::size_t first = port.ReadAvailable(buffer);
    EXPECT_EQ(first, 4095u);
    std::string received(buffer.data(), first);
    WaitUntil([&] {
        port.WaitForInput(10);
        std::size_t count = port.ReadAvailable(buffer);
        EXPECT_LE(count, 4095u);
        // The zero follows the last byte even after a read of 4095, so the buffer needs one place
        // more than the limit.
        EXPECT_EQ(buffer[count], '\0');
        received.append(buffer.data(), count);
        return received.size() >= sent.size();
    });
    EXPECT_EQ(received, sent);
}

TEST_F(PortTest, AWriteThatCannotFinishWarns) {
    int handle = PortHandle();
    TCommIO port(handle, m_log);
    // Fill the line while the modem reads nothing, until not one byte more goes in.
    std::string block(4096, 'x');
    // One refusal does not prove that the line is full, since the kernel may still be moving bytes
    // between its buffers. Three rounds in a row without progress, 20 ms apart, are needed; any
    // progress starts the count again.
    for (int quietRounds = 0; quietRounds < 3;) {
        bool progress = false;
        // When a whole block is refused, a single byte is tried, which closes the last gap.
        while (::write(handle, block.data(), block.size()) > 0 || ::write(handle, "x", 1) > 0)
            progress = true;
        // EAGAIN shows that the descriptor is non-blocking. PortHandle opens it without that flag,
        // so the TCommIO has set it.
        ASSERT_EQ(errno, EAGAIN);
        quietRounds = progress ? 0 : quietRounds + 1;
        ::poll(nullptr, 0, 20);
    }
    std::size_t written = port.WriteString("ATH0\r");
    EXPECT_LT(written, 5u);
    std::string console = m_console.Text();
    EXPECT_NE(console.find("Warning: probable COM port write timeout\n"), std::string::npos);
    EXPECT_EQ(Bells(console), 1u);
}

TEST_F(PortTest, ADescriptorThatIsNoPortFailsWithWarnings) {
    // The descriptor is open for reading only, so a write fails with EBADF. Reading /dev/null
    // meets the end of file at once, which gives the 0 bytes below.
    TCommIO port(::open("/dev/null", O_RDONLY), m_log);
    EXPECT_EQ(port.WriteString("ATZ\r"), 0u);
    EXPECT_NE(m_console.Text().find("Warning: error writing to port, error code=" +
                                    std::to_string(EBADF)),
              std::string::npos);
    TCommIO::ReceiveBuffer buffer;
    EXPECT_EQ(port.ReadAvailable(buffer), 0u);
}

} // namespace
