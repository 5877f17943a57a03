/*
 * Builds the controls of a directory page and wires them to the search, abort, sort and caption
 * handling that is defined beside it. The constructor opens the database object only when a
 * connection setting is given, then places every control at fixed coordinates under the names
 * taken from the directory description. Button clicks enter startSearch() and resetOrAbort(), and
 * the database object answers by searchFinished and searchAborted. The remaining methods move the
 * focus, set the search caption and keep the synchronous search caption inside its button when the
 * font or style changes.
 */
#include "DirectoryPage.h"

#include "ConditionEdit.h"
#include "ConditionTabs.h"
#include "ResultCopy.h"
#include "ResultGrid.h"
#include "SearchDisplayTexts.h"
#include "SearchStatusLabel.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <algorithm>

namespace {

const QString ReportButtonCaption = QStringLiteral("Отчёт...                        (F8)");
const QString SyncCaption = QStringLiteral("Синхронный поиск (Alt+C)");
// The buttons, status panel and counter share this left edge and width, so the column ends at 448
// + 174 = 622, beside the right edge of the 623 wide grid.
constexpr int ButtonsLeft = 448;
constexpr int ButtonsWidth = 174;

} // namespace

// The directory is held by reference and statusText by pointer, and the status label gets the same
// pointer, so both must outlive the page. Without a setting m_database stays null, and a search
// then ends at once with connectionError as its fault text.
DirectoryPage::DirectoryPage(const DirectoryDescription& directory,
                             std::optional<ConnectionSetting> setting,
                             const QString& connectionError, QString* statusText, QWidget* parent)
    : QWidget(parent)
    , m_directory(directory)
    , m_statusText(statusText)
    , m_connectionError(connectionError) {
    setObjectName(directory.controls.page);
    if (setting) {
        m_databaseName = setting->displayName();
        m_database = std::make_unique<DirectoryDatabase>(directory, *setting);
        connect(m_database.get(), &DirectoryDatabase::searchFinished, this,
                &DirectoryPage::onSearchFinished);
        connect(m_database.get(), &DirectoryDatabase::searchAborted, this,
                &DirectoryPage::onSearchAborted);
        // Single shot, so one abort request gives at most one report; onSearchAborted() stops the
        // watch when the job answers in time.
        m_abortWatch.setSingleShot(true);
        connect(&m_abortWatch, &QTimer::timeout, this, &DirectoryPage::reportAbortNotAnswered);
    }
    buildControls();
}

// The grid is a child widget, which QWidget deletes only after this class's members are gone.
// Unbinding it here makes it let go of the selection while m_database still exists.
DirectoryPage::~DirectoryPage() {
    // The grid must not read the selection while the database object goes away.
    m_grid->setSelection(nullptr);
}

// Creation order matters: the condition tabs come first because the reset button is their child,
// and the toggle button precedes the check box that lies on it.
void DirectoryPage::buildControls() {
    const DirectoryDescription::ControlNames& names = m_directory.controls;

    m_conditions = new ConditionTabs(m_directory, this);
    m_conditions->move(0, 0);
    // finalize() gives the focus back to this edit, unless a search started later replaces it with
    // its own sender.
    connect(m_conditions, &ConditionTabs::enterPressed, this,
            [this](QWidget* edit) { m_refocusControl = edit; });

    m_resetButton = new QPushButton(SearchDisplayTexts::ResetCaption, m_conditions);
    m_resetButton->setObjectName(names.resetButton);
    m_resetButton->setAccessibleName(SearchDisplayTexts::ResetCaption);
    m_resetButton->setFocusPolicy(Qt::ClickFocus); // not a tab stop
    m_resetButton->setGeometry(335, 26, 97, 22);
    // One button serves both actions, and resetOrAbort() picks by its current caption. Passing the
    // button as sender sends the focus to the phone edit afterwards.
    connect(m_resetButton, &QPushButton::clicked, this, [this] { resetOrAbort(m_resetButton); });

    m_searchButton = new QPushButton(SearchDisplayTexts::SearchCaption, this);
    m_searchButton->setObjectName(names.searchButton);
    m_searchButton->setAccessibleName(SearchDisplayTexts::SearchCaption);
    m_searchButton->setProperty("helpContext", 70);
    m_searchButton->setGeometry(ButtonsLeft, 5, ButtonsWidth, 23);
    // The sender is a button and no line edit, so finalize() falls back to the phone edit for the
    // focus.
    connect(m_searchButton, &QPushButton::clicked, this, [this] { startSearch(m_searchButton); });

    // The toggle button frames the check box and toggles it too.
    m_syncToggleButton = new QPushButton(this);
    m_syncToggleButton->setObjectName(names.syncToggleButton);
    // Not the check box's name: two neighbours of one name cannot be told apart by ear.
    m_syncToggleButton->setAccessibleName(QStringLiteral("Переключить синхронный поиск (Alt+C)"));
    m_syncToggleButton->setProperty("helpContext", 90);
    m_syncToggleButton->setGeometry(ButtonsLeft, 29, ButtonsWidth, 23);
    m_syncCheckBox = new QCheckBox(SyncCaption, this);
    m_syncCheckBox->setObjectName(names.syncCheckBox);
    m_syncCheckBox->setAccessibleName(SyncCaption);
    m_syncCheckBox->setProperty("helpContext", 90);
    // The two are siblings that overlap, so the check box must be on top to be seen and clicked.
    m_syncCheckBox->raise();
    // Reads the toggle button's geometry and the check box's size hint, so it has to follow both
    // being set up.
    fitSyncCaption();
    // Both toggle buttons toggle the Private box: the window's synchronous search wires them.

    m_reportButton = new QPushButton(ReportButtonCaption, this);
    m_reportButton->setObjectName(names.reportButton);
    m_reportButton->setAccessibleName(QStringLiteral("Отчёт... (F8)"));
    m_reportButton->setGeometry(ButtonsLeft, 53, ButtonsWidth, 23);
    // Stays disabled until a search completes with at least one record.
    m_reportButton->setEnabled(false);

    auto* statusPanel = new QFrame(this);
    statusPanel->setObjectName(names.statusPanel);
    statusPanel->setGeometry(ButtonsLeft, 77, ButtonsWidth, 22);
    statusPanel->setFrameShape(QFrame::Panel);
    statusPanel->setFrameShadow(QFrame::Sunken);
    statusPanel->setAutoFillBackground(true);
    QPalette yellow = statusPanel->palette();
    yellow.setColor(QPalette::Window, QColor(0xff, 0xff, 0xe1)); // tooltip yellow
    statusPanel->setPalette(yellow);
    m_statusLabel = new SearchStatusLabel(m_directory.directoryTitle, names.statusTimer,
                                          m_statusText, statusPanel);
    m_statusLabel->setObjectName(names.statusLabel);
    m_statusLabel->setGeometry(1, 1, ButtonsWidth - 2, 20);

    auto* counterFrame = new QFrame(this);
    counterFrame->setFrameShape(QFrame::Box);
    counterFrame->setGeometry(ButtonsLeft, 100, ButtonsWidth, 34);
    auto* counterCaption = new QLabel(QStringLiteral("Отобрано записей:"), counterFrame);
    counterCaption->setObjectName(names.counterCaptionLabel);
    counterCaption->move(6, 2);
    m_counterLabel = new QLabel(QStringLiteral("0"), counterFrame);
    m_counterLabel->setObjectName(names.counterLabel);
    // Spoken as its text (the count and size) with what it counts as the description.
    m_counterLabel->setAccessibleDescription(QStringLiteral("Отобрано записей"));
    m_counterLabel->setGeometry(6, 17, ButtonsWidth - 12, 15);

    m_grid = new ResultGrid(m_directory, this);
    m_grid->setGeometry(0, 136, 623, 286);
    connect(m_grid, &ResultGrid::titleClicked, this, &DirectoryPage::onTitleClicked);

    // Not attached to the grid yet: setOutputAvailable() hands it over when there are records and
    // takes it away otherwise.
    m_outputMenu = new QMenu(this);
    m_outputMenu->setObjectName(names.popupMenu);
}

ConditionEdit* DirectoryPage::phoneEdit() const {
    return m_conditions->phoneEdit();
}

// Leaves the focus where it is when the edit is hidden, for instance on a page that is not
// showing, or disabled.
void DirectoryPage::focusPhoneEdit() {
    ConditionEdit* edit = phoneEdit();
    if (edit->isVisible() && edit->isEnabled())
        edit->setFocus(Qt::OtherFocusReason);
}

// The caption is also state: startSearch() asks for an in-memory copy only while the text equals
// SearchCaption, so another text here switches the copy off.
void DirectoryPage::setSearchCaption(const QString& caption) {
    m_searchButton->setText(caption);
    m_searchButton->setAccessibleName(caption);
}

// Covers only the job itself. Between the job's end and its completion this can be false while
// isSearchBusy() is still true.
bool DirectoryPage::isSearchRunning() const {
    return m_database && m_database->isSearchRunning();
}

void DirectoryPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitSyncCaption();
}

// The check box stands inside the toggle button that frames it, at the design place (461,32)
// when its caption fits there; otherwise further left, and with a smaller font only when
// even the whole button is too narrow for the caption.
void DirectoryPage::fitSyncCaption() {
    // A font or style change can reach the page before buildControls() has created these two.
    if (!m_syncCheckBox || !m_syncToggleButton)
        return;
    constexpr int DesignLeft = 461;
    constexpr int Margin = 3;
    const QRect frame = m_syncToggleButton->geometry();
    // With the button at 448 and 174 wide, right() is 621 and this is 618, which leaves 618 - 448
    // - 3 = 167 pixels for the caption.
    const int right = frame.right() - Margin;
    QFont font = m_syncCheckBox->font();
    QSize hint = m_syncCheckBox->sizeHint();
    // Shrinks by half a point until the caption fits or the size is down to 6. A font set in
    // pixels reports a point size of -1 and is left as it is.
    while (hint.width() > right - frame.left() - Margin && font.pointSizeF() > 6) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        m_syncCheckBox->setFont(font);
        hint = m_syncCheckBox->sizeHint();
    }
    // A hint of 150 gives min(461, 619 - 150 = 469), so the box stays at 461. A hint of 165 gives
    // 454, and the lower bound of 451 keeps it inside the frame.
    const int left =
        std::max(frame.left() + Margin, std::min(DesignLeft, right + 1 - hint.width()));
    const int height = std::min(hint.height(), frame.height() - 2);
    // Centres the box vertically: a height of 17 gives 29 + (23 - 17) / 2 = 32. The width is cut
    // at the right margin in case the smallest font is still too wide.
    m_syncCheckBox->setGeometry(left, frame.top() + (frame.height() - height) / 2,
                                std::min(hint.width(), right + 1 - left), height);
}
