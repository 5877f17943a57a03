/*
 * Finds numbered HTML topics in the compiled-in resources and shows them in a browser window with
 * back, forward and contents buttons. A context number is turned into a resource address and
 * checked for existence; only then is the page loaded and the window raised. The browser reports
 * each change of address through a signal, so the caption and the current topic number follow
 * links and history as well as direct requests. The static lookups register the resources
 * themselves and so work before a window has been made.
 */
#include "HelpWindow.h"

#include "AccessibleFactory.h"
#include "AccessibleWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// The topics live in a static library, whose resources are registered only on request.
static void registerHelpResources() {
    // The initialiser of the static runs once, on the first call, so callers may repeat the call
    // freely. The function stands outside the unnamed namespace because Q_INIT_RESOURCE cannot be
    // used inside a namespace.
    static const bool registered = [] {
        Q_INIT_RESOURCE(help);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace {

const QString TopicFolder = QStringLiteral(":/help");

// Gives the number in a topic's file name, or 0 for a name of another form: topic12.html gives 12,
// topic12a.html gives 0. Digits too large for an int give 0 as well.
int topicNumberOf(const QString& fileName) {
    static const QRegularExpression pattern(QStringLiteral("^topic(\\d+)\\.html$"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

} // namespace

HelpWindow::HelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_browser(new QTextBrowser(this))
    , m_backButton(new QToolButton(this))
    , m_forwardButton(new QToolButton(this))
    , m_contentsButton(new QToolButton(this)) {
    installAccessibleFactory<HelpWindow, AccessibleWindow>();
    registerHelpResources();
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Справка"));
    resize(600, 640);

    m_browser->setObjectName(QStringLiteral("HelpBrowser"));
    m_browser->setOpenLinks(true);
    m_browser->setOpenExternalLinks(false);
    m_browser->setAccessibleName(QStringLiteral("Текст справки"));

    m_backButton->setObjectName(QStringLiteral("HelpBackButton"));
    m_backButton->setText(QStringLiteral("< Назад"));
    // Both history buttons start disabled; the browser's availability signals, connected below,
    // switch them from then on.
    m_backButton->setEnabled(false);
    m_forwardButton->setObjectName(QStringLiteral("HelpForwardButton"));
    m_forwardButton->setText(QStringLiteral("Вперёд >"));
    m_forwardButton->setEnabled(false);
    m_contentsButton->setObjectName(QStringLiteral("HelpContentsButton"));
    m_contentsButton->setText(QStringLiteral("Содержание"));
    for (QToolButton* button : {m_backButton, m_forwardButton, m_contentsButton}) {
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setAccessibleName(button->text());
    }

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_backButton);
    buttons->addWidget(m_forwardButton);
    buttons->addWidget(m_contentsButton);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_browser);

    connect(m_backButton, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forwardButton, &QToolButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_contentsButton, &QToolButton::clicked, this, [this] { showTopic(GeneralTopic); });
    connect(m_browser, &QTextBrowser::backwardAvailable, m_backButton, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forwardButton, &QToolButton::setEnabled);
    // Links, back and forward change the page without passing through showTopic, so the caption
    // and the topic number depend on this signal.
    connect(m_browser, &QTextBrowser::sourceChanged, this, &HelpWindow::followSource);
}

bool HelpWindow::showTopic(int context) {
    if (!hasTopic(context))
        return false;
    const QUrl url = topicUrl(context);
    if (m_browser->source() == url)
        m_browser->reload();
    else
        m_browser->setSource(url, QTextDocument::HtmlResource);
    // Called directly as well, so that the caption and number are right whether the page was
    // reloaded or newly set; a second run with the same address changes nothing.
    followSource(url);
    bringForward();
    return true;
}

// The nearest number decides: if it has no topic, the result is false and the parents beyond it
// are not tried. Without a focused widget the context is 0.
bool HelpWindow::showTopicForFocus() {
    const int context = helpContextFor(QApplication::focusWidget());
    return context != 0 && showTopic(context);
}

QString HelpWindow::currentTitle() const {
    return m_browser->documentTitle();
}

QList<int> HelpWindow::topicNumbers() {
    registerHelpResources();
    QList<int> numbers;
    const QStringList files =
        QDir(TopicFolder).entryList({QStringLiteral("topic*.html")}, QDir::Files);
    for (const QString& file : files)
        if (const int number = topicNumberOf(file); number > 0)
            numbers << number;
    // By name topic10.html comes before topic2.html; sorting the numbers gives 2, 10.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

bool HelpWindow::hasTopic(int context) {
    registerHelpResources();
    // QFile needs the colon form of a resource path: for 7 the URL qrc:/help/topic7.html has the
    // path /help/topic7.html, which becomes :/help/topic7.html.
    return context > 0 && QFile::exists(topicUrl(context).path().prepend(QLatin1Char(':')));
}

QUrl HelpWindow::topicUrl(int context) {
    return QUrl(QStringLiteral("qrc:/help/topic%1.html").arg(context));
}

void HelpWindow::setHelpContext(QWidget* widget, int context) {
    widget->setProperty(ContextProperty, context);
}

int HelpWindow::helpContext(const QWidget* widget) {
    return widget ? widget->property(ContextProperty).toInt() : 0;
}

int HelpWindow::helpContextFor(const QWidget* widget) {
    // A widget whose number is 0 counts as having none, so it cannot stop the climb. The parent of
    // a dialog is the window it belongs to, so the climb goes on past the dialog.
    for (; widget; widget = widget->parentWidget())
        if (const int context = helpContext(widget); context != 0)
            return context;
    return 0;
}

void HelpWindow::followSource(const QUrl& source) {
    m_currentTopic = topicNumberOf(source.fileName());
    const QString title = m_browser->documentTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Справка")
                                   : QStringLiteral("Справка: %1").arg(title));
}

void HelpWindow::bringForward() {
    // Help asked for from an open modal box (the abort confirmation, say) must be readable
    // while that box waits, so the window then becomes modal over it; otherwise it stays an
    // ordinary window beside the main one.
    QWidget* modal = QApplication::activeModalWidget();
    Qt::WindowModality wanted = modal ? Qt::ApplicationModal : Qt::NonModal;
    if (modal == this)
        wanted = windowModality(); // already on top of whatever opened it

    // Qt applies a new modality only when a window is shown, so a visible window must be hidden
    // first. The window is left alone when nothing changes, which avoids a flicker.
    if (windowModality() != wanted) {
        hide();
        setWindowModality(wanted);
    }
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}
