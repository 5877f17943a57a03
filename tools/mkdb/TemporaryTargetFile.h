#pragma once

#include <string>

// The file that a build writes before it is renamed over its target: a new file of a
// unique name in the target's folder (TARGET.PID.XXXXXXXX.part), created exclusively and
// never through a symbolic link, so that nothing planted under a predictable name is
// written or renamed. It has the owner, group and mode of the target it replaces from the
// start. Unless kept, it is removed when the object goes, and also when the program is
// ended by SIGTERM, SIGINT or SIGHUP (see removeOnInterruption). A build holds a lock on
// its file while it lives; the file of a build whose process died (SIGKILL, a power cut)
// holds none, and the next build of the same target removes it.
class TemporaryTargetFile {
public:
    // Throws TargetError naming the folder when no file can be made there.
    explicit TemporaryTargetFile(const std::string& targetPath);
    ~TemporaryTargetFile();
    TemporaryTargetFile(const TemporaryTargetFile&) = delete;
    TemporaryTargetFile& operator=(const TemporaryTargetFile&) = delete;

    const std::string& path() const { return m_path; }
    // Whether the file at path() is still the one made here (the same inode), so that no
    // file swapped in meanwhile is filled or renamed.
    bool isStillOurs() const;
    // Flushes the file to the disk and renames it over the target; afterwards nothing is
    // removed.
    void renameOver(const std::string& targetPath);

private:
    std::string m_path;
    int m_descriptor = -1;
    bool m_renamed = false;
};

// Installs the handlers that remove the temporary file of a build in progress when the
// program is ended by SIGTERM, SIGINT or SIGHUP; each then ends the program as the signal
// would have. Call once, early in main.
void removeTemporaryFilesOnInterruption();

// The child process (mdb-export) that those handlers end with the program; 0 for none.
void endChildOnInterruption(int processId);
