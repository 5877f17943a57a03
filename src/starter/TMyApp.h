#pragma once

#include "AnswerSchedule.h"
#include "RunLog.h"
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
    TMyApp(std::optional<std::string_view> firstArgument, TRunLog& log);
    ~TMyApp();
    TMyApp(const TMyApp&) = delete;
    TMyApp& operator=(const TMyApp&) = delete;

    void RunSession();
    void FinishSession();

private:
    // Start-up
    void WriteBanner();
    void ReadControlFile();
    void ReadMailerControlFile();
    void OpenLog();
    void ChooseAndOpenPort(std::optional<std::string_view> firstArgument);
    bool LockPort(const std::string& device);

    // Session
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
    TStarterSettings m_settings;
    std::string m_programDirectory;
    std::string m_mailerPort;
    std::string m_mailerAnswerList;
    AnswerSchedule m_answerSchedule;
    int m_portHandle = 0;
    std::string m_portName;
    // Declared before the port so that it outlives it: the lock goes once the port is closed.
    UucpLock m_portLock;

    bool m_dataTime = false;
    std::unique_ptr<TCommIO> m_comm;
    TCommIO::ReceiveBuffer m_receiveBuffer{};
    std::string m_received;
    std::size_t m_prefixPosition = 0;
    std::string m_number;
};
