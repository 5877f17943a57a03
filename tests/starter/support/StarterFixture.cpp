#include "StarterFixture.h"

#include <sys/stat.h>

StarterFixture::StarterFixture() {
    ::mkdir(RuntimeFolder().c_str(), 0700);
    ::mkdir(m_folder.File("config").c_str(), 0700);
    ::mkdir(LockFolder().c_str(), 0755);
}

void StarterFixture::WriteControlFile(const std::string& lines) {
    std::string text;
    if (lines.find("T-MAILCTL") == std::string::npos)
        text = "T-MAILCTL=" + m_folder.File("T-Mail.ctl") + "\n";
    m_folder.Write("Ringbridge.ctl", text + lines);
}

RingbridgeProcess::Options StarterFixture::Options(std::vector<std::string> arguments) const {
    RingbridgeProcess::Options options;
    options.arguments = std::move(arguments);
    options.environment = {
        {"RINGBRIDGE_CTL", m_folder.File("Ringbridge.ctl")}, {"XDG_RUNTIME_DIR", RuntimeFolder()},
        {"XDG_CONFIG_HOME", m_folder.File("config")},        {"HOME", m_folder.Path()},
        {"STANDIN_SHELL_RECORD", ShellRecordPath()},         {"RINGBRIDGE_LOCK_DIR", LockFolder()},
    };
    return options;
}

int StarterFixture::Run(std::vector<std::string> arguments) {
    return RunRingbridge(Options(std::move(arguments)), &m_console);
}
