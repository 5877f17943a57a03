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
    void writeControlFile(const std::string& lines);
    void writeMailerFile(const std::string& lines) { m_folder.write("T-Mail.ctl", lines); }
    RingbridgeProcess::Options processOptions(std::vector<std::string> arguments = {}) const;
    int run(std::vector<std::string> arguments = {});

    std::string runtimeFolder() const { return m_folder.file("run"); }
    std::string shellRecordPath() const { return m_folder.file("shell-record"); }
    // The UUCP lock folder of the runs, in place of /var/lock.
    std::string lockFolder() const { return m_folder.file("lock"); }
    std::string runLog() const { return m_folder.read("Ringbridge.log"); }
    // The lines the stand-in shell recorded, and of them the arguments it was started with.
    std::vector<std::string> shellRecord() const;
    std::vector<std::string> shellArguments() const;

    TempFolder m_folder;
    std::string m_console;
};
