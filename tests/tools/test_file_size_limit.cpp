// Both programs that write large files under a file-size limit (ulimit -f): the limit's
// signal, which would end them at once, is set aside at their start, and a write past the
// limit is a failure they report. Run in a child process with a real RLIMIT_FSIZE.
#include "FileSizeLimit.h"
#include "SpooledRows.h"

#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

class TestFileSizeLimit : public QObject {
    Q_OBJECT
private slots:
    void aSpoolPastTheLimitIsAFailedSearch();
};

void TestFileSizeLimit::aSpoolPastTheLimitIsAFailedSearch() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    qputenv("TMPDIR", folder.path().toUtf8());
    int report[2];
    QCOMPARE(::pipe(report), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        // As the shell starts: then the limit.
        reportWritesPastTheFileSizeLimit();
        const rlimit limit{64 * 1024, 64 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(3);
        SpooledRows::Writer writer(2);
        if (!writer.open())
            ::_exit(4);
        const std::string cell(100, 'x');
        for (int row = 0; row < 100000 && !writer.failed(); ++row) {
            writer.appendCell(cell);
            writer.appendCell(cell);
            writer.endRow();
        }
        const bool noRows = writer.finish() == nullptr;
        const QByteArray text = writer.errorText().toUtf8();
        if (::write(report[1], text.constData(), std::size_t(text.size())) < 0)
            ::_exit(5);
        ::_exit(noRows ? 0 : 6);
    }
    ::close(report[1]);
    QByteArray text;
    char buffer[512];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, got);
    ::close(report[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // Alive to the end, not ended by SIGXFSZ.
    QVERIFY2(WIFEXITED(status), WIFSIGNALED(status) ? ::strsignal(WTERMSIG(status)) : "");
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY2(text.contains(std::strerror(EFBIG)), text.constData());
}

QTEST_GUILESS_MAIN(TestFileSizeLimit)
#include "test_file_size_limit.moc"
