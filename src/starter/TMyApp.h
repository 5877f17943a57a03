#pragma once

#include "AnswerSchedule.h"
#include "RunLog.h"
#include "StarterCommand.h"
#include "StarterSettings.h"
#include "TCommIO.h"
#include "UucpLock.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The starter's one run: start-up reads the control files and opens the port (construction),
// then RunSession captures the caller's number and hands it to the shell, and FinishSession
// answers or hangs up the call.
class TMyApp {
public:
    // Throws TStarterExit when the control file cannot be read or no port can be had.
    TMyApp(const StarterCommand& command, TRunLog& log);
    ~TMyApp();
    TMyApp(const TMyApp&) = delete;
    TMyApp& operator=(const TMyApp&) = delete;

    void RunSession();
    void FinishSession();
    // The end of a session that a stop signal cut short: logged, then closed as any other.
    void EndOnSignal(int signalNumber);
    // 0, except for mgetty: 0 asks it to answer the call (data time), 1 to leave it.
    int ExitCode() const;

private:
    // Start-up
    void WriteBanner();
    void ReadControlFile();
    void ReadMailerControlFile();
    void OpenLog();
    void ChooseAndOpenPort(const std::optional<std::string>& firstArgument);
    void TakeInheritedPort(int handle);
    int OpenPortByName(const std::string& device);
    bool LockPort(const std::string& device);

    // Session
    void RunGivenNumber();
    void ChooseMode();
    void SendModemString();
    bool WaitForCallerId();
    void NoCallerId();
    void CutNumber();
    bool CheckNumber();
    void HandOffNumber();
    void FinishData();
    void FinishVoice();
    void WaitForHangUpOk();
    void Close();

    TRunLog& m_log;
    StarterCommand m_command;
    TStarterSettings m_settings;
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
    std::unique_ptr<TCommIO> m_comm;
    TCommIO::ReceiveBuffer m_receiveBuffer{};
    std::string m_received;
    std::size_t m_prefixPosition = 0;
    std::string m_number;
};
