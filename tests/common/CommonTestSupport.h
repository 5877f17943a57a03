#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with all it holds.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

std::string readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::string& bytes);
// Names in a folder, sorted.
std::vector<std::string> folderEntries(const std::string& folder);

// Runs `work` in a child process and returns what it returned; for tests that must change
// the process (its user, its limits, its working folder) without touching the test itself.
std::string runInChildProcess(const std::function<std::string()>& work);

// In a child run as root: become the unprivileged user "nobody", for whom folder modes
// matter. Returns false when that fails. Without root there is nothing to do.
bool becomeUnprivileged();
