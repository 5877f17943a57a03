#pragma once

#include "DialCall.h"
#include "Stopwatch.h"

#include <string>
#include <sys/types.h>
#include <vector>

class RunLog;

// A number handed to a program, a softphone's or a PBX's click-to-dial: the program and its
// arguments with the number as the last argument, started without a shell, so that nothing
// in the number is ever read as a command. Its exit status is the answer; one still running
// after the wait is stopped (SIGTERM to its process group, SIGKILL two seconds later), and
// one still running when the dialer ends gets SIGTERM.
class CommandCall : public DialCall {
public:
    CommandCall(const std::vector<std::string>& command, const std::string& dialString,
                long long waitMs, RunLog& log);
    ~CommandCall() override;

    int descriptor() const override { return m_processHandle; }
    long long millisecondsToNextStep() const override;
    void step() override;
    bool done() const override { return m_pid <= 0; }

private:
    void ended(int status);

    RunLog& m_log;
    std::string m_program;
    std::string m_dialString;
    long long m_waitMs;
    pid_t m_pid = -1;
    int m_processHandle = -1; // a pidfd, readable once the program has ended
    Stopwatch m_started;
    bool m_stopping = false;
    Stopwatch m_stopSent;
};
