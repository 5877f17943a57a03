#pragma once

#include "AnswerSchedule.h"
#include "CallerId.h"
#include "RunLog.h"
#include "SerialPort.h"
#include "StarterCommand.h"
#include "StarterSettings.h"
#include "UucpLock.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The starter's one run: start-up reads the control files and opens the port (construction),
// then RunSession captures the caller's number and hands it to the shell, and FinishSession
// answers or hangs up the call.
class CallSession {
public:
    // Throws StarterExit when the control file cannot be read or no port can be had.
    CallSession(const StarterCommand& command, RunLog& log);
    ~CallSession();
    CallSession(const CallSession&) = delete;
    CallSession& operator=(const CallSession&) = delete;

    void runSession();
    void finishSession();
    // The end of a session that a stop signal cut short: logged, then closed as any other.
    void endOnSignal(int signalNumber);
    // 0, except for mgetty: 0 asks it to answer the call (data time), 1 to leave it.
    int exitCode() const;

private:
    // Start-up
    void writeBanner();
    void readControlFile();
    void readMailerControlFile();
    void openLog();
    void chooseAndOpenPort(const std::optional<std::string>& firstArgument);
    void takeInheritedPort(int handle);
    int openPortByName(const std::string& device);
    bool lockPort(const std::string& device);

    // Session
    void runGivenNumber();
    void chooseMode();
    void sendModemString();
    bool waitForCallerId();
    void noCallerId();
    void cutNumber();
    void logNumber();
    bool checkNumber();
    void handOffNumber();
    void finishData();
    void finishVoice();
    void waitForHangUpOk();
    void echoModemOutput(std::string_view chunk);
    void reportUnechoedOutput();
    void close();

    RunLog& m_log;
    StarterCommand m_command;
    StarterSettings m_settings;
    std::string m_programDirectory;
    std::string m_mailerPort;
    std::string m_mailerAnswerList;
    AnswerSchedule m_answerSchedule;
    int m_portHandle = 0;
    std::string m_portName;
    std::string m_source; // the line the number came on, as the shell is told it
    // Declared before the port so that it outlives it: the lock goes once the port is closed.
    UucpLock m_portLock;

    bool m_dataTime = false;
    std::unique_ptr<SerialPort> m_serialPort;
    SerialPort::ReceiveBuffer m_receiveBuffer{};
    std::optional<CallerIdScanner> m_callerIdText; // what the caller-ID wait received
    std::size_t m_echoed = 0;                      // bytes of modem output shown so far
    std::size_t m_unechoed = 0;                    // not shown since the last report
    std::string m_number;
};
