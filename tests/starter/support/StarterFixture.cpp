#include "StarterFixture.h"

#include <fstream>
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

std::vector<std::string> StarterFixture::ShellRecord() const {
    std::vector<std::string> lines;
    std::ifstream file(ShellRecordPath());
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> StarterFixture::ShellArguments() const {
    std::vector<std::string> arguments;
    for (const std::string& line : ShellRecord())
        if (line.rfind("arg=", 0) == 0)
            arguments.push_back(line.substr(4));
    return arguments;
}
