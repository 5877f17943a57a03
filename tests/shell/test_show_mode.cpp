// The real shell under a window manager (openbox on an X server of the test's own): what each
// --show-mode does to the first showing, and a second start that brings a minimised window
// back to the state it had before.
#include "ShellTestEnvironment.h"

#include <QProcess>
#include <QtTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Upper bound for a single wait, not a delay: the polling macros go on as soon as their condition
// holds.
constexpr int WaitMs = 30000;
// Kept as UTF-8 bytes, because shellWindow() compares it with the raw bytes of _NET_WM_NAME.
const QByteArray Title = QByteArrayLiteral("Телефонный справочник Quorvex");

// The bytes of a window property, empty when it has none.
QByteArray windowProperty(Display* display, Window window, const char* name,
                          Atom type = AnyPropertyType) {
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    QByteArray value;
    // The length 1024 counts 32-bit units, so up to 4096 bytes of the property are read. Xlib
    // hands out format 32 items as C longs: two atoms are 16 bytes where a long has 8, not 8 bytes
    // in all. A property of another type than the one asked for comes back with no items, and so
    // gives an empty value.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type,
                           &actualType, &format, &items, &after, &data) == Success &&
        data)
        value = QByteArray(reinterpret_cast<char*>(data),
                           int(items * (format == 32 ? sizeof(long) : format / 8)));
    if (data)
        XFree(data);
    return value;
}

// Splits a property into atoms. With 8-byte atoms, 16 bytes give the offsets 0 and 8; at 16 the
// next atom would end at 24, so the loop stops. A missing property gives an empty list.
QList<Atom> atoms(Display* display, Window window, const char* name) {
    const QByteArray bytes = windowProperty(display, window, name, XA_ATOM);
    QList<Atom> list;
    for (int offset = 0; offset + int(sizeof(Atom)) <= bytes.size(); offset += sizeof(Atom)) {
        Atom atom;
        std::memcpy(&atom, bytes.constData() + offset, sizeof atom);
        list.append(atom);
    }
    return list;
}

// Reads a window id from a property of the root window, where the window manager publishes its
// state. A missing or too short property gives 0, which callers polling for it take as "not yet".
Window firstWindow(Display* display, const char* name) {
    const QByteArray bytes = windowProperty(display, DefaultRootWindow(display), name);
    Window window = 0;
    if (bytes.size() >= int(sizeof window))
        std::memcpy(&window, bytes.constData(), sizeof window);
    return window;
}

} // namespace

// One X server, one window manager and one Xlib connection serve all tests, while shells live for
// a single test or data row. The tests look at the shell only from outside, through the properties
// that the window manager and the shell set on their windows.
class ShowModeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void showModeUnderAWindowManager_data();
    void showModeUnderAWindowManager();
    void secondStartRestoresAMinimisedWindowAsItWas();

private:
    QProcessEnvironment shellEnvironment() const;
    QProcess* startShell(const QStringList& arguments);
    Window shellWindow() const; // 0 until it is mapped and managed
    bool isIconic(Window window) const;
    bool isMaximized(Window window) const;
    bool isActive(Window window) const;
    Window otherWindow(); // a window of the test's own, active when the shell starts

    QTemporaryDir m_dir;
    QProcess m_server;
    QProcess m_windowManager;
    QString m_display;
    // Null until initTestCase() has connected, and still null in cleanupTestCase() when the tests
    // were skipped.
    Display* m_x = nullptr;
    Window m_other = 0;
    // Owns the processes; cleanup() kills and deletes them.
    QList<QProcess*> m_shells;
};

void ShowModeTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    ShellTestEnvironment::prepare(m_dir);
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        QSKIP("Xvfb and openbox are needed (scripts/install-deps installs them)");
    // The server writes its display number to its standard output once it listens.
    m_server.start(QStringLiteral("Xvfb"),
                   {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
    QVERIFY(m_server.waitForStarted(WaitMs));
    // Also ends when the server has exited, so a failed start is reported by the empty number
    // below instead of after the full wait.
    QTRY_VERIFY_WITH_TIMEOUT(m_server.canReadLine() || m_server.state() != QProcess::Running,
                             WaitMs);
    const QByteArray number = m_server.readLine().trimmed();
    QVERIFY2(!number.isEmpty(), "Xvfb did not start");
    // A line "99" becomes the display name ":99".
    m_display = QStringLiteral(":") + QString::fromLatin1(number);
    m_x = XOpenDisplay(m_display.toLatin1().constData());
    QVERIFY(m_x);
    // A window that went away between two questions is no reason to end the test.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    m_windowManager.setProcessEnvironment(environment);
    m_windowManager.start(QStringLiteral("openbox"), {});
    QVERIFY(m_windowManager.waitForStarted(WaitMs));
    // A started process does not manage windows yet. This root property appears once the window
    // manager has taken over.
    QTRY_VERIFY_WITH_TIMEOUT(firstWindow(m_x, "_NET_SUPPORTING_WM_CHECK") != 0, WaitMs);
}

void ShowModeTest::cleanupTestCase() {
    // The connection is closed while its server still runs: Xlib ends the whole process when it
    // finds the connection broken.
    if (m_x)
        XCloseDisplay(m_x);
    for (QProcess* process : {&m_windowManager, &m_server}) {
        process->kill();
        process->waitForFinished();
    }
}

void ShowModeTest::cleanup() {
    for (QProcess* shell : m_shells) {
        shell->kill();
        shell->waitForFinished();
        delete shell;
    }
    m_shells.clear();
    // Until the window manager drops the old window from its list, the next row could take it for
    // its own shell's window.
    QTRY_VERIFY_WITH_TIMEOUT(shellWindow() == 0, WaitMs);
}

QProcessEnvironment ShowModeTest::shellEnvironment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

// Returns without waiting for the start. The process is listed first, so cleanup() ends it even
// when a check fails and leaves the test early. The caller must not delete it.
QProcess* ShowModeTest::startShell(const QStringList& arguments) {
    auto* shell = new QProcess;
    m_shells.append(shell);
    shell->setProcessEnvironment(shellEnvironment());
    shell->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    shell->start(QStringLiteral(QUORVEX_SHELL_PATH), arguments);
    return shell;
}

// Searches the window manager's client list for a normal window with the shell's title. Minimised
// windows stay in that list, so the modes that start minimised are found too.
Window ShowModeTest::shellWindow() const {
    const Atom normal = XInternAtom(m_x, "_NET_WM_WINDOW_TYPE_NORMAL", False);
    const QByteArray clients =
        windowProperty(m_x, DefaultRootWindow(m_x), "_NET_CLIENT_LIST", XA_WINDOW);
    for (int offset = 0; offset + int(sizeof(Window)) <= clients.size(); offset += sizeof(Window)) {
        Window window;
        std::memcpy(&window, clients.constData() + offset, sizeof window);
        const QList<Atom> types = atoms(m_x, window, "_NET_WM_WINDOW_TYPE");
        if (!types.isEmpty() && types.first() == normal &&
            windowProperty(m_x, window, "_NET_WM_NAME", XInternAtom(m_x, "UTF8_STRING", False)) ==
                Title)
            return window;
    }
    return 0;
}

// The first long of WM_STATE holds the state. A window without the property reads as 0, which is
// not iconic.
bool ShowModeTest::isIconic(Window window) const {
    const QByteArray state = windowProperty(m_x, window, "WM_STATE");
    long value = 0;
    if (state.size() >= int(sizeof value))
        std::memcpy(&value, state.constData(), sizeof value);
    return value == IconicState;
}

// A window maximised in one direction only does not count.
bool ShowModeTest::isMaximized(Window window) const {
    const QList<Atom> states = atoms(m_x, window, "_NET_WM_STATE");
    return states.contains(XInternAtom(m_x, "_NET_WM_STATE_MAXIMIZED_VERT", False)) &&
           states.contains(XInternAtom(m_x, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
}

// Needs a real window: 0 would equal the answer given when no window is active.
bool ShowModeTest::isActive(Window window) const {
    return firstWindow(m_x, "_NET_ACTIVE_WINDOW") == window;
}

// Creates the window on the first call only, but asks for its activation on every call.
Window ShowModeTest::otherWindow() {
    if (!m_other) {
        m_other = XCreateSimpleWindow(m_x, DefaultRootWindow(m_x), 10, 10, 200, 100, 0, 0, 0);
        XStoreName(m_x, m_other, "other program");
        XMapWindow(m_x, m_other);
        XFlush(m_x);
    }
    // Asked of the window manager, as a pager asks.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = m_other;
    event.xclient.message_type = XInternAtom(m_x, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    // 2 marks the request as a pager's; an ordinary program would send 1.
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_x, DefaultRootWindow(m_x), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // No event loop runs on this connection, so without a flush the request could stay in Xlib's
    // buffer.
    XFlush(m_x);
    return m_other;
}

void ShowModeTest::showModeUnderAWindowManager_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("iconic");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<bool>("active");
    QTest::newRow("0 not activated") << "0" << false << false << false;
    QTest::newRow("1 activated") << "1" << false << false << true;
    QTest::newRow("2 minimized") << "2" << true << false << false;
    QTest::newRow("3 maximized") << "3" << false << true << true;
    QTest::newRow("4 not activated") << "4" << false << false << false;
    QTest::newRow("6 minimized") << "6" << true << false << false;
    QTest::newRow("7 minimized, not activated") << "7" << true << false << false;
    QTest::newRow("8 not activated") << "8" << false << false << false;
}

void ShowModeTest::showModeUnderAWindowManager() {
    QFETCH(QString, mode);
    QFETCH(bool, iconic);
    QFETCH(bool, maximized);
    QFETCH(bool, active);
    Window other = otherWindow();
    // The window manager may not know the window yet when the first request arrives. Each failed
    // poll therefore asks again, and the comma expression yields false so that polling goes on.
    // Only with another window active does "not activated" mean anything for the shell.
    QTRY_VERIFY_WITH_TIMEOUT(isActive(other) || (otherWindow(), false), WaitMs);
    startShell({QStringLiteral("--show-mode=") + mode});
    Window window = 0;
    QTRY_VERIFY_WITH_TIMEOUT((window = shellWindow()) != 0, WaitMs);
    // The state settles once the window manager has dealt with the new window.
    QTRY_VERIFY_WITH_TIMEOUT(isIconic(window) == iconic && isMaximized(window) == maximized &&
                                 (!active || isActive(window)),
                             WaitMs);
    // Checked once the other states have settled, since the wait above does not look at activity
    // for these rows.
    if (!active)
        QVERIFY(!isActive(window));
}

void ShowModeTest::secondStartRestoresAMinimisedWindowAsItWas() {
    startShell({QStringLiteral("--show-mode=3")});
    Window window = 0;
    QTRY_VERIFY_WITH_TIMEOUT((window = shellWindow()) != 0, WaitMs);
    // The full state must be reached before minimising, or there would be no known state to come
    // back to.
    QTRY_VERIFY_WITH_TIMEOUT(isMaximized(window) && isActive(window), WaitMs);
    XIconifyWindow(m_x, window, DefaultScreen(m_x));
    XFlush(m_x);
    QTRY_VERIFY_WITH_TIMEOUT(isIconic(window), WaitMs);
    // Started without a show mode, so the maximised state can only come from the first shell's
    // window.
    QProcess* second = startShell({});
    QVERIFY(second->waitForFinished(WaitMs));
    QCOMPARE(second->exitCode(), 0);
    // Asks about the same window id as before: the old window has to return, and a new one would
    // not pass.
    QTRY_VERIFY_WITH_TIMEOUT(!isIconic(window) && isMaximized(window) && isActive(window), WaitMs);
}

// The test process itself needs no display for Qt; it reaches its own server through Xlib alone.
QTEST_GUILESS_MAIN(ShowModeTest)
#include "test_show_mode.moc"
