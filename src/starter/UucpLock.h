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
    static std::string Folder();
    // <folder>/LCK..<last component of devicePath>.
    static std::string LockPath(const std::string& folder, const std::string& devicePath);

    UucpLock() = default;
    ~UucpLock() { Release(); }
    UucpLock(const UucpLock&) = delete;
    UucpLock& operator=(const UucpLock&) = delete;

    // Takes the lock of devicePath in folder. A lock left by a process that no longer runs
    // is taken over (staleHolder() names it).
    Outcome Take(const std::string& folder, const std::string& devicePath);
    // Removes the lock file, but only while it still holds our process id.
    void Release();

    const std::string& Path() const { return m_path; }
    pid_t Holder() const { return m_holder; }
    pid_t StaleHolder() const { return m_staleHolder; }
    int Error() const { return m_error; }

private:
    Outcome Fail(int error);

    std::string m_path;
    bool m_taken = false;
    pid_t m_holder = 0;
    pid_t m_staleHolder = 0;
    int m_error = 0;
};

// The contents of a lock in HDB form: "%10d\n".
std::string UucpLockText(pid_t pid);
// The holder named by a lock's contents: HDB text ("      1234\n") or the old binary form, a
// four-byte native integer; 0 when they name none.
pid_t UucpLockProcessId(std::string_view contents);
