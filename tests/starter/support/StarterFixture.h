#pragma once

#include "RingbridgeProcess.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// A private world for one ringbridge run: its control file and the mailer's in a temporary
// folder, a runtime folder for the shell's socket, and the stand-in shell's record file.
class StarterFixture : public testing::Test {
protected:
    StarterFixture();

    // Writes Ringbridge.ctl; T-MAILCTL points at the folder's T-Mail.ctl unless a line sets it.
    void WriteControlFile(const std::string& lines);
    void WriteMailerFile(const std::string& lines) { m_folder.Write("T-Mail.ctl", lines); }
    RingbridgeProcess::Options Options(std::vector<std::string> arguments = {}) const;
    int Run(std::vector<std::string> arguments = {});

    std::string RuntimeFolder() const { return m_folder.File("run"); }
    std::string ShellRecordPath() const { return m_folder.File("shell-record"); }
    // The UUCP lock folder of the runs, in place of /var/lock.
    std::string LockFolder() const { return m_folder.File("lock"); }
    std::string Log() const { return m_folder.Read("Ringbridge.log"); }
    // The lines the stand-in shell recorded, and of them the arguments it was started with.
    std::vector<std::string> ShellRecord() const;
    std::vector<std::string> ShellArguments() const;

    TempFolder m_folder;
    std::string m_console;
};
