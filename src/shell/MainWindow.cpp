#include "MainWindow.h"

#include "CallJournal.h"
#include "CallJournalControl.h"
#include "CallerNumberReception.h"
#include "ConditionTabs.h"
#include "DirectoryPage.h"
#include "DirectoryPageLayout.h"
#include "HelpContextMenu.h"
#include "HelpWindow.h"
#include "KeyboardLayout.h"
#include "MessageBoxes.h"
#include "NumberDialling.h"
#include "OutputActions.h"
#include "ResultGrid.h"
#include "SearchDisplayTexts.h"
#include "SettingsPage.h"
#include "StatementWindow.h"
#include "SynchronousSearch.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>

namespace {

constexpr int InitialClientWidth = 632;
constexpr int InitialClientHeight = 454;
constexpr int MinimumTrackingWidth = 640;
constexpr int GridBottomMargin = 60;
constexpr int GridRightMargin = 17;

} // namespace

MainWindow::MainWindow(const ShellStartOptions& options, QWidget* parent)
    : QMainWindow(parent)
    , m_callerNumber(options.callerNumber)
    , m_showMode(options.showMode) {
    setObjectName(QStringLiteral("TQRVShellMForm"));
    setWindowTitle(Title);
    // The layout's sizes were made for an 8-point font.
    QFont layoutFont = font();
    layoutFont.setPointSize(8);
    setFont(layoutFont);
    buildPages(resolveDatabaseSetting(options, &m_settingsReadError));
    resize(InitialClientWidth, InitialClientHeight);
    m_statementWindow = new StatementWindow(this);
    for (DirectoryPage* page : m_pages)
        page->setStatementWindow(m_statementWindow);
    m_synchronousSearch = new SynchronousSearch(privatePage(), plantsPage(), this);
    buildCallHandling();
    m_settingsBinding = new SettingsBinding(
        options.settingsFile,
        {this, m_pages, m_settingsPage, m_synchronousSearch, m_callJournalControl->journal()});
    buildKeyCommands();
    buildOptionHandlers();
    qApp->installEventFilter(this);
    MessageBoxes::setHelpHandler([this](int context) { helpWindow()->showTopic(context); });
    connect(m_settingsPage->helpButton(), &QPushButton::clicked, this,
            [this] { helpWindow()->showTopic(HelpWindow::GeneralTopic); });
    // A Shift released while another program is active leaves no no-copy state behind.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive)
                    setNoCopyState(false);
            });
    KeyboardLayout::leaveUsEnglishLayout();
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    MessageBoxes::setHelpHandler({});
}

HelpWindow* MainWindow::helpWindow() {
    if (!m_helpWindow)
        m_helpWindow = new HelpWindow(this);
    return m_helpWindow;
}

// The output menus, the call journal, the caller-number reception and the dialling, built in
// the order each needs the one before it.
void MainWindow::buildCallHandling() {
    m_outputActions = new OutputActions(m_pages,
                                        {[this] { return &settings(); },
                                         [this](DirectoryId id) { m_dialling->dialSelected(id); },
                                         m_settingsPage->dialEnableBox()},
                                        this);
    m_callJournalControl = new CallJournalControl(
        CallJournal::defaultPath(), m_pages,
        {[this](const QString& number) { m_reception->search(number); },
         [this](int topic) { helpWindow()->showTopic(topic); }, m_settingsPage->callJournalButton(),
         m_settingsPage->callJournalDays(), m_outputActions->progressWindow(),
         m_outputActions->saveDialog()},
        this);
    m_reception = new CallerNumberReception(
        m_pages,
        {m_settingsPage->searchPrivateBox(), m_settingsPage->searchPlantsBox(),
         m_settingsPage->popupBox()},
        m_callJournalControl->recorder(), [this] { popUp(); }, this);
    m_dialling = new NumberDialling(m_pages, m_settingsPage->dialEnableBox(), this);
}

void MainWindow::buildPages(const QString& databaseSetting) {
    m_pageControl = new QTabWidget(this);
    m_pageControl->setObjectName(QStringLiteral("PageControl1"));
    m_pageControl->setFocusPolicy(Qt::NoFocus); // not a tab stop
    m_pageControl->tabBar()->setFocusPolicy(Qt::NoFocus);
    setCentralWidget(m_pageControl);

    QString connectionError = m_settingsReadError;
    const std::optional<ConnectionSetting> setting =
        connectionError.isEmpty() ? parseConnectionSetting(databaseSetting, &connectionError)
                                  : std::nullopt;
    for (DirectoryId id : {DirectoryId::Private, DirectoryId::Plants}) {
        const DirectoryDescription& directory = directoryDescription(id);
        // Built under the page control, so that its controls take the window's font as they
        // are made instead of all being told of a new font when the tab takes the page.
        auto* page =
            new DirectoryPage(directory, setting, connectionError, &m_statusText, m_pageControl);
        page->setSizeLimitSource([this] { return m_settingsPage->maxQuerySize()->value(); });
        m_pages[int(id)] = page;
        m_pageControl->addTab(page, directoryPageLayout(id).pageCaption);
    }
    m_settingsPage = new SettingsPage(m_pageControl);
    m_pageControl->addTab(m_settingsPage, QStringLiteral("Настройка / о программе"));
    connect(m_pageControl, &QTabWidget::currentChanged, this, &MainWindow::pageChanged);
}

KeyPreview::Page MainWindow::currentPage() const {
    return static_cast<KeyPreview::Page>(m_pageControl->currentIndex());
}

DirectoryPage* MainWindow::currentDirectoryPage() const {
    const int index = m_pageControl->currentIndex();
    return index == 0 || index == 1 ? m_pages[index] : nullptr;
}

void MainWindow::showEvent(QShowEvent* event) {
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_settingsBinding->restorePlacement();
        firstShowing();
    }
    QMainWindow::showEvent(event);
    updateMinimumSize();
}

void MainWindow::firstShowing() {
    m_settingsBinding->load();
    for (DirectoryPage* page : m_pages)
        page->conditionTabs()->showCurrentSlot();
    emit pagesShown();
    privatePage()->focusPhoneEdit();
    for (DirectoryPage* page : m_pages)
        if (!page->sortOrder().isEmpty())
            page->applySortOrder();
    m_settingsBinding->applySynchSearch();
    m_settingsPage->fillVersionLabels();
    applyResizeRule();
    m_dialling->updateDialItems();
    if (!m_callerNumber.isEmpty())
        m_reception->receive(m_callerNumber, {CallSource::Kind::CommandLine, {}});
    emit firstShown();
}

void MainWindow::buildOptionHandlers() {
    m_helpContextMenu =
        new HelpContextMenu(this, [this](int context) { helpWindow()->showTopic(context); });
    SettingsPage* settings = m_settingsPage;
    for (QWidget* control : std::initializer_list<QWidget*>{
             privatePage()->syncCheckBox(), plantsPage()->syncCheckBox(), settings->dialEnableBox(),
             settings->privateEditEnabledBox(), settings->plantsEditEnabledBox(),
             settings->releaseIndexesBox(), settings->emptyTableBox(), settings->searchPrivateBox(),
             settings->searchPlantsBox(), settings->popupBox(), privatePage()->searchButton(),
             plantsPage()->searchButton(), privatePage()->syncToggleButton(),
             plantsPage()->syncToggleButton(),
             settings->findChild<QWidget*>(QStringLiteral("StaticText1")),
             settings->findChild<QWidget*>(QStringLiteral("StaticText2"))})
        if (control)
            m_helpContextMenu->attach(control);

    // The edit boxes stay greyed, so the grids stay read-only; the rule holds all the same.
    const std::array<QCheckBox*, 2> editBoxes{settings->privateEditEnabledBox(),
                                              settings->plantsEditEnabledBox()};
    for (DirectoryPage* page : m_pages) {
        ResultGrid* grid = page->grid();
        connect(editBoxes[int(page->description().id)], &QCheckBox::toggled, grid,
                [grid](bool editable) {
                    grid->setEditTriggers(editable ? QAbstractItemView::EditKeyPressed |
                                                         QAbstractItemView::AnyKeyPressed
                                                   : QAbstractItemView::NoEditTriggers);
                });
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    applyResizeRule();
}

void MainWindow::applyResizeRule() {
    // Measured on the window's outer size, frame included.
    const QRect outer = frameGeometry();
    for (DirectoryPage* page : m_pages) {
        const QWidget* tabs = page->conditionTabs();
        const int top = tabs->y() + tabs->height();
        page->grid()->setGeometry(0, top, outer.width() - GridRightMargin,
                                  outer.height() - tabs->y() - tabs->height() - GridBottomMargin);
    }
}

void MainWindow::updateMinimumSize() {
    const QRect outer = frameGeometry();
    const int frameWidth = outer.width() - width();
    const int frameHeight = outer.height() - height();
    // Top of the settings page in the page control + the panel + the window's own frame and
    // menu parts + 10, in outer pixels; the client minimum is that less the frame.
    const int sheetTop = m_settingsPage->mapTo(m_pageControl, QPoint(0, 0)).y();
    const int minimumOuterHeight = sheetTop + m_settingsPage->panel()->height() +
                                   (outer.height() - m_pageControl->height()) + 10;
    setMinimumSize(MinimumTrackingWidth - frameWidth, minimumOuterHeight - frameHeight);
}

void MainWindow::runPageSwitch(int index) {
    // Selecting the page already shown changes nothing, yet F5 and F6 run the switch all the same.
    if (m_pageControl->currentIndex() == index)
        pageChanged(index);
    else
        m_pageControl->setCurrentIndex(index);
}

void MainWindow::pageChanged(int index) {
    if (DirectoryPage* page = currentDirectoryPage())
        page->focusPhoneEdit();
    if (!m_settingsPage->emptyTableBox()->isChecked())
        return;
    // The other directory's copied selection is dropped; the settings page drops nothing.
    if (index == 0)
        plantsPage()->dropCopiedSelection();
    else if (index == 1)
        privatePage()->dropCopiedSelection();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (privatePage()->isSearchRunning() || plantsPage()->isSearchRunning()) {
        MessageBoxes::error(this, QStringLiteral("Дождитесь конца выполнения запроса."));
        event->ignore();
        return;
    }
    // A report, copy or print is never cut by the close: the operator lets it run or gives it up.
    if (!m_outputActions->mayCloseWindow()) {
        event->ignore();
        return;
    }
    // A refused write is shown, and the window closes all the same: the old file stays intact,
    // and a window that can never be closed would help nobody.
    m_settingsBinding->save();
    // The program ends with its main window: its other windows go with it.
    m_statementWindow->close();
    if (m_helpWindow)
        m_helpWindow->close();
    m_callJournalControl->closeWindow();
    event->accept();
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        setNoCopyState(false);
    // What a restore from the minimised state goes back to: a maximised window comes back
    // maximised (the window system does not always keep that in the minimised state).
    if (event->type() == QEvent::WindowStateChange) {
        const Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        if (isMinimized() && !old.testFlag(Qt::WindowMinimized))
            m_stateBeforeMinimized = old & (Qt::WindowMaximized | Qt::WindowFullScreen);
    }
    QMainWindow::changeEvent(event);
}

void MainWindow::restoreFromMinimized() {
    Qt::WindowStates state = windowState() & ~Qt::WindowMinimized;
    if (!(state & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        state |= m_stateBeforeMinimized;
    setWindowState(state | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void MainWindow::activateFromOutside() {
    if (isMinimized()) {
        restoreFromMinimized();
        return;
    }
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog && dialog != this && dialog->isVisible() && dialog->isEnabled()) {
        dialog->raise();
        dialog->activateWindow();
        return;
    }
    show();
    raise();
    activateWindow();
}

void MainWindow::popUp() {
    if (isMinimized())
        restoreFromMinimized();
    show();
    raise();
    activateWindow();
}

void MainWindow::setNoCopyState(bool noCopy) {
    for (DirectoryPage* page : m_pages)
        page->setSearchCaption(noCopy ? SearchDisplayTexts::NoCopySearchCaption
                                      : SearchDisplayTexts::SearchCaption);
}
