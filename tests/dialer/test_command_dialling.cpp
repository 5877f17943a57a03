// quorvex-dial --command: the program runs with its own arguments and the number as the last
// one, never through a shell, so hostile numbers are refused before it and a number with
// blanks arrives as one argument; its exit status, its signal, its absence and its hanging
// are what the shell hears.
#include "DialerFixture.h"
#include "Stopwatch.h"

#include <csignal>
#include <filesystem>

namespace {

class CommandDiallingTest : public DialerFixture {
protected:
    std::string record() const { return m_folder.file("arguments"); }
};

TEST_F(CommandDiallingTest, TheNumberIsTheLastArgument) {
    ASSERT_TRUE(startDialer({"--command", STANDIN_SHELL_PATH, "dial", "--from=desk 3"}));
    EXPECT_EQ(request("/Dial  555 12 34"), "OK");
    EXPECT_EQ(recordedArguments(record()),
              (std::vector<std::string>{"dial", "--from=desk 3", "5551234"}));
    std::filesystem::remove(record());
    EXPECT_EQ(request("/Dial +7(812)"), "REFUSED not a phone number: '('");
    EXPECT_EQ(request("/Dial *21#,,5"), "OK");
    EXPECT_EQ(recordedArguments(record()),
              (std::vector<std::string>{"dial", "--from=desk 3", "*21#,,5"}));
}

TEST_F(CommandDiallingTest, HostileNumbersNeverReachTheProgram) {
    ASSERT_TRUE(startDialer({"--command", STANDIN_SHELL_PATH}));
    const std::string planted = m_folder.file("planted");
    for (const std::string& number : std::vector<std::string>{
             "$(touch " + planted + ")", "`touch " + planted + "`", "5; touch " + planted, "5' '6",
             "\"5\"", "5 | touch " + planted, "--help", "5&", "5>" + planted}) {
        std::string answer = request("/Dial " + number);
        EXPECT_EQ(answer.rfind("REFUSED not a phone number: ", 0), 0u) << number << ": " << answer;
    }
    EXPECT_FALSE(std::filesystem::exists(record()));
    EXPECT_FALSE(std::filesystem::exists(planted));
}

TEST_F(CommandDiallingTest, FailuresOfTheProgramAreReported) {
    struct Case {
        std::vector<std::string> command;
        std::string answer;
    };
    const std::string missing = m_folder.file("no-such-softphone");
    for (const Case& c : {
             Case{{"/bin/false"}, "COMMAND /bin/false ended with exit status 1"},
             Case{{"/bin/sh", "-c", "exit 7", "sh"}, "COMMAND /bin/sh ended with exit status 7"},
             Case{{"/bin/sh", "-c", "kill -KILL $$", "sh"},
                  "COMMAND /bin/sh was ended by signal 9 (Killed)"},
             Case{{missing}, "COMMAND cannot start " + missing + ": No such file or directory"},
             Case{{"true"}, "OK"}, // found on PATH
         }) {
        std::vector<std::string> arguments{"--command"};
        arguments.insert(arguments.end(), c.command.begin(), c.command.end());
        ASSERT_TRUE(startDialer(arguments));
        EXPECT_EQ(request("/Dial 5551234"), c.answer);
        EXPECT_EQ(stopDialer(SIGTERM), 0);
    }
}

TEST_F(CommandDiallingTest, AProgramThatHangsIsStoppedAfterTheWait) {
    // A program that ignores SIGTERM as well: it is killed two seconds later.
    // It hangs the first time only.
    const std::string once = m_folder.file("hung-once");
    ASSERT_TRUE(
        startDialer({"--wait", "1", "--command", "/bin/sh", "-c",
                     "[ -e " + once + " ] && exit 0; touch " + once + "; trap '' TERM; echo $$ > " +
                         m_folder.file("pid") + "; while :; do sleep 1; done",
                     "sh"}));
    Stopwatch call;
    EXPECT_EQ(request("/Dial 5551234"), "COMMAND /bin/sh still ran after 1 s and was stopped");
    EXPECT_GE(call.elapsedMilliseconds(), 900);
    // Busy until it is gone (two seconds after the SIGTERM it ignored), then free again.
    pid_t program = std::stoi(readWhole(m_folder.file("pid")));
    EXPECT_TRUE(waitUntil([program] { return ::kill(program, 0) != 0; }));
    std::string next;
    EXPECT_TRUE(waitUntil([&] { return (next = request("/Dial 5551234")) != "BUSY"; }));
    EXPECT_EQ(next, "OK");
}

} // namespace
