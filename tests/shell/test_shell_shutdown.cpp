// The shell's way out, run in this process as the program runs it: once its event loop has
// ended it takes no more numbers (its socket is gone before the window and the journal
// finish), and a call journal that another program holds locked does not keep it alive.
// A plain main: runShell makes the application object itself.
#include "CallJournalFile.h"
#include "CallRecord.h"
#include "CallerNumberReception.h"
#include "MainWindow.h"
#include "ShellProgram.h"
#include "ShellTestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

int failures = 0;

void check(bool holds, const char* what) {
    std::printf("%s: %s\n", holds ? "PASS" : "FAIL", what);
    if (!holds)
        ++failures;
}

bool someoneAccepts(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    ::strncpy(address.sun_path, encoded.constData(), sizeof address.sun_path - 1);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Destroyed with the window's other objects, after the event loop has ended: what a starter
// meets at that moment.
class WayOutProbe : public QObject {
public:
    WayOutProbe(const QString& socketPath, QObject* parent)
        : QObject(parent)
        , m_socketPath(socketPath) {}
    ~WayOutProbe() override {
        socketGone = !QFileInfo::exists(m_socketPath);
        refuses = !someoneAccepts(m_socketPath);
    }
    static inline bool socketGone = false;
    static inline bool refuses = false;

private:
    QString m_socketPath;
};

} // namespace

int main(int, char**) {
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    ShellTestEnvironment::prepare(dir);
    const QString socketPath = dir.filePath(QStringLiteral("runtime/quorvex/shell"));
    const QString journalPath = dir.filePath(QStringLiteral("data/quorvex/calls.db"));
    QDir().mkpath(QFileInfo(journalPath).path());

    // Another program holds the journal locked for the whole run: every write of the shell
    // waits for it, and none gets through.
    {
        CallJournalFile journal(journalPath, QStringLiteral("made-by-the-test"));
        QString error;
        if (!journal.open(&error)) {
            std::printf("FAIL: cannot make the journal: %s\n", qPrintable(error));
            return 1;
        }
    }
    QSqlDatabase locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "locker");
    locker.setDatabaseName(journalPath);
    if (!locker.open() || !QSqlQuery(locker).exec(QStringLiteral("BEGIN EXCLUSIVE"))) {
        std::printf("FAIL: cannot lock the journal: %s\n", qPrintable(locker.lastError().text()));
        return 1;
    }

    QElapsedTimer sinceTheLoopEnded;
    char program[] = "quorvex";
    char* argv[] = {program, nullptr};
    const int exitCode = runShell(1, argv, [&](MainWindow& window) {
        new WayOutProbe(socketPath, &window);
        QObject::connect(&window, &MainWindow::firstShown, &window, [&window, &sinceTheLoopEnded] {
            // A day's worth of calls queued for a journal that cannot take them.
            for (int i = 0; i < 12; ++i)
                window.reception()->receive(QString::number(5550000 + i),
                                            {CallSource::Kind::Handoff, {}});
            QTimer::singleShot(0, qApp, [&sinceTheLoopEnded] {
                sinceTheLoopEnded.start();
                QCoreApplication::exit(0);
            });
        });
    });
    const qint64 wayOutMs = sinceTheLoopEnded.elapsed();
    check(exitCode == 0, "the shell ends with exit code 0");
    check(WayOutProbe::socketGone, "the socket is gone while the window still finishes");
    check(WayOutProbe::refuses, "a starter cannot hand a number to the shell on its way out");
    std::printf("the way out took %lld ms\n", static_cast<long long>(wayOutMs));
    // Twelve calls at the file's five-second busy wait each would be a minute; the drain is
    // bounded to a few seconds and the one write under way.
    check(sinceTheLoopEnded.isValid() && wayOutMs < 30000,
          "a locked journal does not keep the shell alive");
    return failures == 0 ? 0 : 1;
}
