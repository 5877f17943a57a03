#include "StarterFixture.h"

#include <fstream>
#include <sys/stat.h>

StarterFixture::StarterFixture() {
    ::mkdir(runtimeFolder().c_str(), 0700);
    ::mkdir(m_folder.file("config").c_str(), 0700);
    ::mkdir(lockFolder().c_str(), 0755);
}

void StarterFixture::writeControlFile(const std::string& lines) {
    std::string text;
    // The search covers the whole text, so T-MAILCTL anywhere in it, even in a comment line, keeps
    // the default line out.
    if (lines.find("T-MAILCTL") == std::string::npos)
        text = "T-MAILCTL=" + m_folder.file("T-Mail.ctl") + "\n";
    m_folder.write("Ringbridge.ctl", text + lines);
}

RingbridgeProcess::Options
StarterFixture::processOptions(std::vector<std::string> arguments) const {
    RingbridgeProcess::Options options;
    options.arguments = std::move(arguments);
    options.environment = {
        {"RINGBRIDGE_CTL", m_folder.file("Ringbridge.ctl")}, {"XDG_RUNTIME_DIR", runtimeFolder()},
        {"XDG_CONFIG_HOME", m_folder.file("config")},        {"HOME", m_folder.path()},
        {"STANDIN_SHELL_RECORD", shellRecordPath()},         {"RINGBRIDGE_LOCK_DIR", lockFolder()},
    };
    return options;
}

int StarterFixture::run(std::vector<std::string> arguments) {
    return runRingbridge(processOptions(std::move(arguments)), &m_console);
}

std::vector<std::string> StarterFixture::shellRecord() const {
    std::vector<std::string> lines;
    std::ifstream file(shellRecordPath());
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> StarterFixture::shellArguments() const {
    std::vector<std::string> arguments;
    // A record line "arg=/3" yields "/3"; lines that begin otherwise are skipped.
    for (const std::string& line : shellRecord())
        if (line.rfind("arg=", 0) == 0)
            arguments.push_back(line.substr(4));
    return arguments;
}
