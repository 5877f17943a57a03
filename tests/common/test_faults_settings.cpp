// The close's writes of Quorvex.ini on a disk that is really full: a small tmpfs, mounted in
// a mount namespace of a child process of its own, so that nothing outside the test sees it.
// Where the system allows no such mount (no privilege), the test is skipped.
#include "CommonTestSupport.h"
#include "ShellSettings.h"
#include "WindowPlacement.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

namespace {

// Writes a file until the disk refuses; true when it ended for lack of space.
bool fillTheDisk(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::string block(4096, 'f');
    ssize_t written = 0;
    do
        written = ::write(fd, block.data(), block.size());
    while (written > 0);
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

class FullDiskTest : public ::testing::Test {
protected:
    TemporaryFolder m_folder;
};

TEST_F(FullDiskTest, TheCloseOnAFullDiskKeepsTheOldFileAndALaterCloseWritesEverything) {
    const std::string disk = m_folder.file("disk");
    std::filesystem::create_directory(disk);
    const std::string path = disk + "/Quorvex.ini";
    const std::string original = "[Options]\nDial Enabled=0\nMax Query Size=2000\n; by hand\n";

    const std::string outcome = runInChildProcess([&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0)
            return std::string("skip: no mount namespace: ") + std::strerror(errno);
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
            return std::string("skip: no tmpfs: ") + std::strerror(errno);
        writeBytes(path, original);
        if (!fillTheDisk(disk + "/filler"))
            return "the disk did not fill";

        std::ostringstream report;
        IniFile file(path);
        // The close: the placement first, then the options, as the shell writes them.
        WindowPlacement::Placement placement;
        placement.normalRect = {10, 20, 810, 620};
        const WindowPlacement::Screen screen{1024, 768, 96};
        const std::vector<WindowPlacement::GridLayout> grids{{"RxDBGrid1", {{"phone", 60}}}};
        report << WindowPlacement::save(file, placement, screen, grids).errorText << "\n";
        ShellSettings::Settings settings;
        settings.options[ShellSettings::CheckOption::DialEnabled] = true;
        settings.options.privateSortOrder = "fio;phone";
        report << ShellSettings::save(file, settings).errorText << "\n";
        report << ShellSettings::writeReportFolder(file, 0, "/home/op/").errorText << "\n";
        report << (readBytes(path) == original ? "old file intact" : "old file changed") << "\n";
        for (const std::string& name : folderEntries(disk))
            report << name << " ";
        report << "\n";

        // Space again: the next close writes all that the failed ones held.
        std::filesystem::remove(disk + "/filler");
        report << (ShellSettings::save(file, settings) ? "saved" : "refused") << "\n";
        const IniFile reread(path);
        const ShellSettings::Settings back = ShellSettings::load(reread);
        report << back.options[ShellSettings::CheckOption::DialEnabled] << " "
               << back.options.privateSortOrder << " " << ShellSettings::readReportFolder(reread, 0)
               << " " << WindowPlacement::restoredNormalRect(reread, screen).has_value() << "\n";
        return report.str();
    });
    if (outcome.rfind("skip:", 0) == 0)
        GTEST_SKIP() << outcome;
    const std::string refused = "Unable to write to " + path + "\n";
    EXPECT_EQ(outcome, refused + refused + refused +
                           "old file intact\n"
                           "Quorvex.ini filler \n"
                           "saved\n"
                           "1 fio;phone /home/op/ 1\n");
}

} // namespace
