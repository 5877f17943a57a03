// The dialer's socket as the desk meets it: made in the user's runtime folder for the user
// alone, one dialer per socket (a second says so and ends), a socket left by a dead dialer
// taken over, idle or chatty connections never keeping a request waiting, and the socket
// gone when the dialer ends. Only the socket's own user is served.
#include "DialerFixture.h"
#include "Stopwatch.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class DialerSocketTest : public DialerFixture {};

TEST_F(DialerSocketTest, OneDialerPerSocket) {
    ASSERT_TRUE(startDialer({"--command", "true"}));
    struct stat info {};
    ASSERT_EQ(::lstat(dialerSocket().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    std::string console;
    EXPECT_EQ(runRingbridge(dialerOptions({"--command", "true"}), &console), 3);
    EXPECT_NE(console.find("another dialer already serves " + dialerSocket()), std::string::npos)
        << console;
    EXPECT_EQ(request("/Dial 1"), "OK"); // the first one serves on

    EXPECT_EQ(stopDialer(SIGTERM), 0);
    EXPECT_FALSE(std::filesystem::exists(dialerSocket()));
}

TEST_F(DialerSocketTest, ASocketLeftByADeadDialerIsTakenOver) {
    int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ::strncpy(address.sun_path, dialerSocket().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(dead);
    ASSERT_TRUE(startDialer({"--command", "true"}));
    EXPECT_EQ(request("/Dial 1"), "OK");
}

TEST_F(DialerSocketTest, SomethingElseAtThePathIsNotTouched) {
    writeWhole(dialerSocket(), "a file");
    std::string console;
    EXPECT_EQ(runRingbridge(dialerOptions({"--command", "true"}), &console), 1);
    EXPECT_NE(console.find("exists and is not a socket"), std::string::npos) << console;
    EXPECT_EQ(readWhole(dialerSocket()), "a file");
}

TEST_F(DialerSocketTest, ARuntimeFolderOfAnotherUserIsRefused) {
    // Made by another user (here: nobody) to catch the requests, or to plant a dialer.
    ASSERT_EQ(::chown(m_folder.file("run/quorvex").c_str(), 65534, 65534), 0);
    std::string console;
    EXPECT_EQ(runRingbridge(dialerOptions({"--command", "true"}), &console), 1);
    EXPECT_NE(console.find("no safe folder for the socket"), std::string::npos) << console;
    EXPECT_FALSE(std::filesystem::exists(dialerSocket()));
}

TEST_F(DialerSocketTest, IdleAndChattyConnectionsDoNotHoldARequestUp) {
    ASSERT_TRUE(startDialer({"--command", "true"}));
    std::vector<int> idle;
    for (int i = 0; i < 40; ++i)
        idle.push_back(connectTo(dialerSocket()));
    int chatty = connectTo(dialerSocket());
    std::string noise(200, 'x');
    ::send(chatty, noise.data(), noise.size(), MSG_NOSIGNAL);
    Stopwatch answer;
    EXPECT_EQ(request("/Dial 5551234"), "OK");
    EXPECT_LT(answer.elapsedSeconds(), 4.0); // before any idle one times out
    // The oldest ones made room; the others are dropped after their five seconds.
    EXPECT_EQ(readLine(idle.front()), "<closed>");
    EXPECT_EQ(readLine(idle.back()), "<closed>");
    for (int handle : idle)
        ::close(handle);
    ::close(chatty);
}

TEST_F(DialerSocketTest, AnotherUsersConnectionIsNotServed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "connecting as another user needs root";
    ASSERT_TRUE(startDialer({"--command", STANDIN_SHELL_PATH}));
    // Opened to all, as a careless administrator might: the peer's user still decides.
    ::chmod(m_folder.path().c_str(), 0755);
    ::chmod(m_folder.file("run").c_str(), 0755);
    ::chmod(m_folder.file("run/quorvex").c_str(), 0755);
    ::chmod(dialerSocket().c_str(), 0666);
    int answer[2];
    ASSERT_EQ(::pipe(answer), 0);
    // Everything the child needs is made before the fork: after it, only system calls (the
    // test's threads may hold the allocator's lock).
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ::strncpy(address.sun_path, dialerSocket().c_str(), sizeof address.sun_path - 1);
    static const char dialLine[] = "/Dial 5551234\n";
    pid_t stranger = ::fork();
    if (stranger == 0) {
        ::close(answer[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(1);
        int handle = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(2);
        ::send(handle, dialLine, sizeof dialLine - 1, MSG_NOSIGNAL);
        char reply[64];
        ssize_t count = ::recv(handle, reply, sizeof reply, 0); // 0: closed unanswered
        if (count > 0)
            (void)!::write(answer[1], reply, static_cast<std::size_t>(count));
        ::_exit(0);
    }
    ::close(answer[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(stranger, &status, 0), stranger);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    char bytes[64] = {};
    (void)!::read(answer[0], bytes, sizeof bytes - 1);
    ::close(answer[0]);
    EXPECT_STREQ(bytes, ""); // closed without an answer
    EXPECT_FALSE(std::filesystem::exists(m_folder.file("arguments")));
    EXPECT_NE(m_dialer->console().find("Refused a connection from user 65534"), std::string::npos)
        << m_dialer->console();
    EXPECT_EQ(request("/Dial 5551234"), "OK"); // its own user is served
}

TEST_F(DialerSocketTest, UsageMistakesEndItBeforeItServes) {
    std::string console;
    EXPECT_EQ(runRingbridge(dialerOptions({"--port"}), &console), 2);
    EXPECT_NE(console.find("--port needs a value"), std::string::npos) << console;
    EXPECT_EQ(runRingbridge(dialerOptions({}), &console), 2);
    EXPECT_FALSE(std::filesystem::exists(dialerSocket()));
    EXPECT_EQ(runRingbridge(dialerOptions({"--help"}), &console), 0);
    EXPECT_NE(console.find("Usage: quorvex-dial --port DEVICE"), std::string::npos);
}

} // namespace
