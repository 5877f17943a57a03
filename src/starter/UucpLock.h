#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

// The UUCP lock of a serial device, by which modem programs (minicom, cu, mgetty, the
// mailers) keep off a line another one uses: the file <lock folder>/LCK..<device name>
// holding the owner's process id in HDB form, ten characters right-aligned and a line end.
// The lock is created whole under a temporary name and linked into place, so another
// program never sees it half written and two programs can never both take it.
class UucpLock {
public:
    enum class Outcome {
        Taken,             // ours until Release
        HeldByLiveProcess, // the port is in use: holder() tells by whom (0: unknown)
        Unavailable,       // no lock could be made here (error()); the port is unlocked
    };

    static constexpr const char* DefaultFolder = "/var/lock";
    static constexpr const char* FolderVariable = "RINGBRIDGE_LOCK_DIR";

    // RINGBRIDGE_LOCK_DIR when set and not empty, else /var/lock.
    static std::string folder();
    // <folder>/LCK..<last component of devicePath>.
    static std::string lockPath(const std::string& folder, const std::string& devicePath);

    UucpLock() = default;
    ~UucpLock() { release(); }
    UucpLock(const UucpLock&) = delete;
    UucpLock& operator=(const UucpLock&) = delete;

    // Takes the lock of devicePath in folder. A lock left by a process that no longer runs
    // is taken over (staleHolder() names it).
    Outcome take(const std::string& folder, const std::string& devicePath);
    // Removes the lock file, but only while it still holds our process id.
    void release();

    const std::string& path() const { return m_path; }
    pid_t holder() const { return m_holder; }
    pid_t staleHolder() const { return m_staleHolder; }
    int error() const { return m_error; }

private:
    Outcome fail(int error);

    std::string m_path;
    bool m_taken = false;
    pid_t m_holder = 0;
    pid_t m_staleHolder = 0;
    int m_error = 0;
};

// The contents of a lock in HDB form: "%10d\n".
std::string uucpLockText(pid_t pid);
// The holder named by a lock's contents: HDB text ("      1234\n") or the old binary form, a
// four-byte native integer; 0 when they name none.
pid_t uucpLockProcessId(std::string_view contents);
