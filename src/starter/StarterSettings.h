#pragma once

#include "RunLog.h"

#include <string>

// The settings of Ringbridge.ctl, each at its default until a line of the file sets it.
struct StarterSettings {
    int waitTime = 10;     // seconds: longest wait for the caller-ID text
    int numberLength = 6;  // characters of the number
    int numberOffset = 10; // from the first character of the caller-ID prefix to the number
    std::string cidString;
    std::string dataWriteString;  // sent to the modem in data time, "|" standing for CR
    std::string voiceWriteString; // the same for voice time
    char notDetermChar = '?';     // stands for a digit the modem could not determine
    std::string shellExe;
    std::string logFile;
    int activateShell = 1;
    std::string answerFlag;
    LogLevel logLevel = LogLevel::Normal;
    int checkNumberValidity = 1;
    std::string tMailCtl = "t-mail.ctl";
    float voiceWaitTime = 60.0f; // seconds
    float dataWaitTime = 2.5f;   // seconds
};
