/*
 * Exercises the ProgramPaths lookups for config, data, runtime, settings and demo database
 * locations, mostly by changing environment variables and comparing the resulting strings.
 * ScopedEnvironment changes a variable for one scope, so each lookup has to be called while the
 * object is alive. The runtime and user folder tests work on real folders and check permission
 * bits as well as paths. A runtime folder that cannot be accepted shows up as an empty string,
 * while makeUserFolder answers with true or false.
 */
#include "CommonTestSupport.h"
#include "ProgramPaths.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace {

// Sets (or, with nothing, unsets) an environment variable for one test and puts it back.
class ScopedEnvironment {
public:
    // The old value is copied into m_old before anything is changed, because the pointer from
    // getenv may become invalid once setenv or unsetenv touches the same variable.
    ScopedEnvironment(const char* name, std::optional<std::string> value)
        : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // Objects in one scope are destroyed in reverse order, so two of them on the same variable
    // unwind correctly: the later one puts back the earlier one's value, then the earlier one the
    // original.
    ~ScopedEnvironment() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers here pass string
    // literals.
    const char* m_name;
    // Empty means the variable was not set at all, which differs from set to an empty string; the
    // destructor needs that to choose between unsetenv and setenv.
    std::optional<std::string> m_old;
};

// Uses lstat, so a symbolic link is reported itself instead of the folder it leads to. A failed
// call gives 0, which cannot be mistaken for the expected 0700.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::string accountHome() {
    const passwd* account = ::getpwuid(::geteuid());
    return account ? account->pw_dir : "";
}

TEST(ProgramPaths, XdgFoldersFollowTheirVariables) {
    ScopedEnvironment config("XDG_CONFIG_HOME", "/xdg/config");
    // The trailing slash is deliberate input: the result must still have a single slash before
    // "quorvex".
    ScopedEnvironment data("XDG_DATA_HOME", "/xdg/data/");
    EXPECT_EQ(ProgramPaths::configDirectory(), "/xdg/config/quorvex/");
    EXPECT_EQ(ProgramPaths::dataDirectory(), "/xdg/data/quorvex/");
}

TEST(ProgramPaths, WithoutXdgVariablesTheHomeFolderIsUsed) {
    ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
    // An empty variable has to behave like an unset one, so the two lookups cover both forms.
    ScopedEnvironment data("XDG_DATA_HOME", "");
    ScopedEnvironment home("HOME", "/home/operator");
    EXPECT_EQ(ProgramPaths::configDirectory(), "/home/operator/.config/quorvex/");
    EXPECT_EQ(ProgramPaths::dataDirectory(), "/home/operator/.local/share/quorvex/");
}

TEST(ProgramPaths, RelativeXdgPathsCountAsUnset) {
    ScopedEnvironment config("XDG_CONFIG_HOME", "relative/config");
    ScopedEnvironment home("HOME", "/home/operator");
    EXPECT_EQ(ProgramPaths::configDirectory(), "/home/operator/.config/quorvex/");
}

TEST(ProgramPaths, WithoutHomeTheAccountsHomeIsUsedNeverTmp) {
    ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnvironment home("HOME", std::nullopt);
    EXPECT_EQ(ProgramPaths::configDirectory(), accountHome() + "/.config/quorvex/");
    // rfind with start position 0 can match only at the beginning, so it returns 0 exactly when
    // the path starts with "/tmp/" and npos otherwise.
    EXPECT_NE(ProgramPaths::configDirectory().rfind("/tmp/", 0), 0u);
}

TEST(ProgramPaths, RuntimeFolderIsCreatedPrivate) {
    TemporaryFolder runtime;
    ScopedEnvironment variable("XDG_RUNTIME_DIR", runtime.path());
    const std::string expected = runtime.path() + "/quorvex/";
    EXPECT_EQ(ProgramPaths::runtimeDirectory(), expected);
    // The path is given without a trailing slash, since with one lstat would follow a link at that
    // place.
    EXPECT_EQ(modeOf(runtime.path() + "/quorvex"), 0700u);
    EXPECT_EQ(ProgramPaths::shellSocketPath(), expected + "shell");
    EXPECT_EQ(ProgramPaths::dialerSocketPath(), expected + "Dialvane");
}

TEST(ProgramPaths, RuntimeFolderOpenToOthersIsClosed) {
    TemporaryFolder runtime;
    ScopedEnvironment variable("XDG_RUNTIME_DIR", runtime.path());
    const std::string folder = runtime.path() + "/quorvex";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // mkdir's mode is reduced by the umask, so a separate chmod is needed to be sure the folder
    // really starts as 0777.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    EXPECT_EQ(ProgramPaths::runtimeDirectory(), folder + "/");
    EXPECT_EQ(modeOf(folder), 0700u);
}

TEST(ProgramPaths, RuntimeFolderOfAnotherUserIsRefused) {
    TemporaryFolder runtime;
    ScopedEnvironment variable("XDG_RUNTIME_DIR", runtime.path());
    const std::string folder = runtime.path() + "/quorvex";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // The skip returns from the test, so the expectations below run only when the owner has really
    // changed.
    if (::chown(folder.c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    EXPECT_EQ(ProgramPaths::runtimeDirectory(), "");
    // The socket paths become empty as well, not a bare "shell" that would be taken relative to
    // the current folder.
    EXPECT_EQ(ProgramPaths::shellSocketPath(), "");
    EXPECT_EQ(ProgramPaths::dialerSocketPath(), "");
}

TEST(ProgramPaths, RuntimeFolderThatIsALinkOrAFileIsRefused) {
    TemporaryFolder runtime;
    TemporaryFolder elsewhere;
    ScopedEnvironment variable("XDG_RUNTIME_DIR", runtime.path());
    const std::string folder = runtime.path() + "/quorvex";
    // The link leads to a real folder, so the refusal must come from the link itself and not from
    // a missing target.
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), folder.c_str()), 0);
    EXPECT_EQ(ProgramPaths::runtimeDirectory(), "");
    // Removes the link alone and frees the name for the plain file of the second case.
    ASSERT_EQ(::unlink(folder.c_str()), 0);
    writeBytes(folder, "not a folder");
    EXPECT_EQ(ProgramPaths::runtimeDirectory(), "");
}

TEST(ProgramPaths, UserFoldersAreMadeWithTheirParentsPrivate) {
    TemporaryFolder home;
    const std::string folder = home.path() + "/.config/quorvex/";
    ASSERT_TRUE(ProgramPaths::makeUserFolder(folder));
    // Both levels were missing before the call, so the parent .config must come out as 0700 too,
    // not just the last folder.
    for (const std::string& made : {home.path() + "/.config", home.path() + "/.config/quorvex"}) {
        struct stat info {};
        ASSERT_EQ(::stat(made.c_str(), &info), 0) << made;
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }
    EXPECT_TRUE(ProgramPaths::makeUserFolder(folder)); // already there
    writeBytes(home.file("plain"), "x");
    EXPECT_FALSE(ProgramPaths::makeUserFolder(home.file("plain")));
    // Here a parent is a plain file, so nothing can be created below it.
    EXPECT_FALSE(ProgramPaths::makeUserFolder(home.file("plain") + "/below"));
}

TEST(ProgramPaths, WithoutXdgRuntimeDirTheFallbackIsPerUserInTmp) {
    ScopedEnvironment variable("XDG_RUNTIME_DIR", std::nullopt);
    // For effective user id 1000 this is "/tmp/quorvex-1000/". The folder lies in the real /tmp
    // and may already exist from an earlier run.
    const std::string expected = "/tmp/quorvex-" + std::to_string(::geteuid()) + "/";
    EXPECT_EQ(ProgramPaths::runtimeDirectory(), expected);
    EXPECT_EQ(modeOf(expected.substr(0, expected.size() - 1)), 0700u);
    // A relative runtime path is treated as unset and leads to the same fallback.
    ScopedEnvironment relative("XDG_RUNTIME_DIR", "run/user");
    EXPECT_EQ(ProgramPaths::runtimeDirectory(), expected);
}

TEST(ProgramPaths, SettingsFileByVariableBesideTheProgramOrInTheConfigFolder) {
    ScopedEnvironment config("XDG_CONFIG_HOME", "/xdg/config");
    {
        ScopedEnvironment named("QUORVEX_SETTINGS", "/srv/test/Quorvex.ini");
        EXPECT_EQ(ProgramPaths::settingsFilePath(), "/srv/test/Quorvex.ini");
    }
    ScopedEnvironment unnamed("QUORVEX_SETTINGS", "");
    // Expects no Quorvex.ini beside the test executable, since such a file would be found before
    // the config folder.
    EXPECT_EQ(ProgramPaths::settingsFilePath(), "/xdg/config/quorvex/Quorvex.ini");

    // A file beside the executable makes a portable install.
    const std::string fileName = "program-paths-test-" + std::to_string(::getpid()) + ".ctl";
    // The process id in the name keeps parallel runs from seeing each other's file.
    const std::string beside = ProgramPaths::executableDirectory() + fileName;
    EXPECT_EQ(ProgramPaths::locateProgramFile(fileName, nullptr),
              "/xdg/config/quorvex/" + fileName);
    writeBytes(beside, "PORT 1\n");
    EXPECT_EQ(ProgramPaths::locateProgramFile(fileName, nullptr), beside);
    // QUORVEX_SETTINGS is still empty here, so naming it changes nothing and the file beside the
    // program is found.
    EXPECT_EQ(ProgramPaths::locateProgramFile(fileName, "QUORVEX_SETTINGS"), beside);
    ::unlink(beside.c_str());
}

TEST(ProgramPaths, ExecutableDirectoryHoldsThisTest) {
    const std::string folder = ProgramPaths::executableDirectory();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // Ties the test to the name of its own executable; renaming the build target means changing
    // this string.
    EXPECT_TRUE(std::filesystem::exists(folder + "common_test_program_paths"));
}

TEST(ProgramPaths, DemoDatabase) {
    ScopedEnvironment data("XDG_DATA_HOME", "/xdg/data");
    {
        ScopedEnvironment named("QUORVEX_DEMO_DATABASE", "/srv/demo.db");
        EXPECT_EQ(ProgramPaths::demoDatabasePath(), "/srv/demo.db");
    }
    ScopedEnvironment unnamed("QUORVEX_DEMO_DATABASE", std::nullopt);
    EXPECT_EQ(ProgramPaths::demoDatabasePath(), "/xdg/data/quorvex/qvrx7.db");
}

} // namespace
