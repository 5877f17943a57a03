/*
 * Shows a report page by page while its page starts are still being found. Three threads take
 * part: the walk lays out the pages, a pool of one thread draws them into images, and the GUI
 * thread alone touches the widgets and the window's members. The first show event starts the
 * layout; after that showPage either displays a kept image or requests a drawing, which comes back
 * through rendered to display. m_current is the page wanted and m_shown the page on screen, and
 * they differ while a drawing is under way. The destructor must stop the drawing thread before the
 * members go.
 */
#include "ReportPreviewWindow.h"

#include "AccessibleFactory.h"
#include "AccessibleWindow.h"

#include "OutputWalk.h"
#include "ReportPages.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

// Builds the window but starts no work; the layout waits for the first show event.
ReportPreviewWindow::ReportPreviewWindow(std::shared_ptr<ReportPages> pages, Print print,
                                         QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_pages(std::move(pages))
    , m_print(std::move(print))
    , m_walk(new OutputWalk(this)) {
    installAccessibleFactory<ReportPreviewWindow, AccessibleWindow>();
    setObjectName(QStringLiteral("PreviewDialog"));
    setWindowTitle(m_pages->layout().title);
    // Closing destroys the window, so whoever creates it must not use a plain pointer to it
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    m_drawing.setMaxThreadCount(1);
    m_drawing.setObjectName(QStringLiteral("Preview pages"));
    buildControls();
    connect(m_walk, &OutputWalk::progressed, this, &ReportPreviewWindow::layoutProgressed);
    resize(720, 900);
}

ReportPreviewWindow::~ReportPreviewWindow() {
    // A page being drawn reads the snapshot and posts to this window: both must outlive it.
    m_drawing.clear();
    // clear() only drops drawings that have not begun; the one under way uses this window and has
    // to be waited for. A rendered() call it has already queued is discarded by Qt together with
    // the window, which is its context object.
    m_drawing.waitForDone();
    m_walk->requestCancel(); // the walk's own end waits for its thread
}

void ReportPreviewWindow::buildControls() {
    auto makeButton = [this](const char* name, const QString& text, const QString& accessible) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QString::fromLatin1(name));
        button->setAccessibleName(accessible);
        button->setAutoDefault(false);
        return button;
    };
    m_first = makeButton("PreviewFirst", QStringLiteral("|<"), QStringLiteral("Первая страница"));
    m_previous =
        makeButton("PreviewPrevious", QStringLiteral("<"), QStringLiteral("Предыдущая страница"));
    m_next = makeButton("PreviewNext", QStringLiteral(">"), QStringLiteral("Следующая страница"));
    m_last = makeButton("PreviewLast", QStringLiteral(">|"), QStringLiteral("Последняя страница"));
    m_printButton = makeButton("PreviewPrint", QStringLiteral("Печать..."), QString());
    QPushButton* close = makeButton("PreviewClose", QStringLiteral("Закрыть"), QString());
    m_pageNumber = new QSpinBox(this);
    m_pageNumber->setObjectName(QStringLiteral("PreviewPageNumber"));
    m_pageNumber->setAccessibleName(QStringLiteral("Страница"));
    // Without this, typing "12" would report 1 and then 12, and page 1 would be drawn on the way.
    // Now the value is reported once, when the entry is finished.
    m_pageNumber->setKeyboardTracking(false);
    m_pageCount = new QLabel(this);
    m_pageCount->setObjectName(QStringLiteral("PreviewPageCount"));
    auto* pageLabel = new QLabel(QStringLiteral("Стр."), this);
    pageLabel->setBuddy(m_pageNumber);

    m_layoutLabel = new QLabel(QStringLiteral("Разметка страниц..."), this);
    m_layoutLabel->setObjectName(QStringLiteral("PreviewLayoutLabel"));
    m_layoutProgress = new QProgressBar(this);
    m_layoutProgress->setObjectName(QStringLiteral("PreviewLayoutProgress"));
    m_layoutProgress->setRange(0, 100);
    m_layoutProgress->setAccessibleName(QStringLiteral("Разметка страниц"));
    m_layoutCancel = makeButton("PreviewLayoutCancel", QStringLiteral("Прервать"),
                                QStringLiteral("Прервать разметку страниц"));

    // Created without a parent because setWidget() below hands it to the scroll area.
    m_page = new QLabel;
    m_page->setObjectName(QStringLiteral("PreviewPage"));
    m_page->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_page->setBackgroundRole(QPalette::Dark);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("PreviewScroll"));
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(m_page);

    auto* tools = new QHBoxLayout;
    for (QWidget* widget : std::initializer_list<QWidget*>{
             m_first, m_previous, pageLabel, m_pageNumber, m_pageCount, m_next, m_last})
        tools->addWidget(widget);
    tools->addStretch(1);
    tools->addWidget(m_printButton);
    tools->addWidget(close);
    auto* progress = new QHBoxLayout;
    progress->addWidget(m_layoutLabel);
    progress->addWidget(m_layoutProgress, 1);
    progress->addWidget(m_layoutCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addLayout(progress);
    layout->addWidget(m_scroll, 1);

    connect(m_first, &QPushButton::clicked, this, [this] { showPage(0); });
    connect(m_previous, &QPushButton::clicked, this, [this] { showPage(m_current - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { showPage(m_current + 1); });
    // The count is read at the moment of the click, so during the layout this goes to the last
    // page found so far.
    connect(m_last, &QPushButton::clicked, this, [this] { showPage(pageCount() - 1); });
    // The box counts from 1 and the pages from 0: entering 5 shows page 4. The page already wanted
    // is not asked for again.
    connect(m_pageNumber, &QSpinBox::valueChanged, this, [this](int number) {
        if (number - 1 != m_current)
            showPage(number - 1);
    });
    connect(m_printButton, &QPushButton::clicked, this, [this] {
        if (m_print)
            m_print(this);
    });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_layoutCancel, &QPushButton::clicked, this, [this] { m_walk->requestCancel(); });
    // The keys press the buttons instead of calling showPage. click() does nothing on a disabled
    // button, so Page Down on the last page has no effect.
    const std::pair<QKeySequence, QPushButton*> keys[] = {
        {QKeySequence(Qt::Key_PageDown), m_next},
        {QKeySequence(Qt::Key_PageUp), m_previous},
        {QKeySequence(Qt::CTRL | Qt::Key_Home), m_first},
        {QKeySequence(Qt::CTRL | Qt::Key_End), m_last},
        {QKeySequence(Qt::Key_Escape), close}};
    for (const auto& [key, button] : keys)
        connect(new QShortcut(key, this), &QShortcut::activated, button, &QPushButton::click);
}

// A window can be shown more than once, for instance after being hidden. m_started keeps the
// layout from being started a second time.
void ReportPreviewWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    startLayout();
    showPage(0);
}

// Small changes are ignored so that dragging the border does not redraw the page at each step:
// with 700 wanted, an image 735 wide stays and one 750 wide is replaced. The limit of 40 must
// match the one in showPage, which decides whether a kept image will do.
void ReportPreviewWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Pages drawn for another width are drawn again as they are shown.
    if (m_started && m_shown >= 0 && std::abs(m_page->pixmap().width() - wantedWidth()) > 40)
        showPage(m_current);
}

// The work function captures the pages and a shared flag but not the window, so the walk's thread
// never touches a widget. The flag is read in the completion, after the work has set it.
void ReportPreviewWindow::startLayout() {
    const std::shared_ptr<ReportPages> pages = m_pages;
    auto complete = std::make_shared<bool>(false);
    m_walk->start(
        [pages, complete](const ProgressCallback& progress) {
            *complete = pages->layOut(progress) == BandReportRenderer::Result::Completed;
        },
        [this, complete] { layoutFinished(*complete); });
    updateControls();
}

// The controls are refreshed at each step, so Next and Last become available as pages are found,
// without moving the page on screen.
void ReportPreviewWindow::layoutProgressed(int percent) {
    m_layoutProgress->setValue(percent);
    updateControls();
}

// After an interrupted layout the label stays to say so, and the pages found until then can still
// be viewed.
void ReportPreviewWindow::layoutFinished(bool complete) {
    m_laidOut = complete;
    m_layoutProgress->hide();
    m_layoutCancel->hide();
    if (complete)
        m_layoutLabel->hide();
    else
        m_layoutLabel->setText(QStringLiteral("Разметка прервана"));
    updateControls();
    emit layoutEnded();
}

int ReportPreviewWindow::pageCount() const {
    return m_pages->pagesFound();
}

bool ReportPreviewWindow::isLayingOut() const {
    return m_walk->isRunning();
}

void ReportPreviewWindow::updateControls() {
    const int count = pageCount();
    const bool running = isLayingOut();
    // The last page found may still grow while the walk runs; its count says so.
    m_pageCount->setText(running ? QStringLiteral("из %1…").arg(QLocale().toString(count))
                                 : QStringLiteral("из %1").arg(QLocale().toString(count)));
    // setRange() and setValue() would otherwise emit valueChanged, which calls showPage, which in
    // turn comes back here.
    const QSignalBlocker blocker(m_pageNumber);
    // With 12 pages and m_current 4 the box runs from 1 to 12 and shows 5; with no pages it is
    // held at 0.
    m_pageNumber->setRange(count > 0 ? 1 : 0, std::max(count, 0));
    m_pageNumber->setValue(count > 0 ? m_current + 1 : 0);
    m_pageNumber->setEnabled(count > 1);
    m_first->setEnabled(m_current > 0);
    m_previous->setEnabled(m_current > 0);
    m_next->setEnabled(m_current + 1 < count);
    m_last->setEnabled(m_current + 1 < count);
    // One page found is enough. The print function receives only this window as a parent and no
    // pages, so it does not depend on the layout being finished.
    m_printButton->setEnabled(count > 0);
}

// A viewport 704 wide gives 688. One 300 wide gives 400, the least width drawn, and the page is
// then scrolled sideways.
int ReportPreviewWindow::wantedWidth() const {
    const int available = m_scroll->viewport()->width() - 16;
    return std::max(400, available);
}

// Any number may be passed: -1 becomes 0 and one past the end becomes the last page found. The
// empty case returns first, because std::clamp requires an upper bound not below the lower one.
void ReportPreviewWindow::showPage(int page) {
    const int count = pageCount();
    if (count == 0) {
        updateControls();
        return;
    }
    // Set before the image is there; until then the former page stays on screen and m_shown still
    // names it.
    m_current = std::clamp(page, 0, count - 1);
    updateControls();
    const int width = wantedWidth();
    for (auto kept = m_kept.begin(); kept != m_kept.end(); ++kept)
        if (kept->first == m_current) {
            // The page is kept but was drawn for a clearly different width, so it is drawn afresh.
            // A page has one entry at most, so looking further is pointless.
            if (std::abs(kept->second.width() - width) > 40)
                break;
            // splice() moves the entry to the front without copying the image, which makes it the
            // last to be dropped.
            m_kept.splice(m_kept.begin(), m_kept, kept);
            display(m_current, m_kept.front().second);
            return;
        }
    requestRender(m_current);
}

// A page stays in m_pending from this request until rendered() runs, so repeated requests for it
// queue one drawing only. The set is used on the GUI thread alone and needs no lock.
void ReportPreviewWindow::requestRender(int page) {
    if (!m_pending.insert(page).second)
        return;
    // Pages and width are taken here because the drawing thread must not ask widgets for their
    // size.
    const std::shared_ptr<ReportPages> pages = m_pages;
    const int width = wantedWidth();
    m_drawing.start([this, pages, page, width] {
        QImage image = pages->render(page, width);
        // The queued call brings the image back to the GUI thread, where it may go into the kept
        // list and on screen.
        QMetaObject::invokeMethod(
            this, [this, page, image = std::move(image)] { rendered(page, image); },
            Qt::QueuedConnection);
    });
}

// The page leaves m_pending even when the drawing gave no image, so it can be requested again.
void ReportPreviewWindow::rendered(int page, QImage image) {
    m_pending.erase(page);
    if (image.isNull())
        return;
    // An older image of the page, drawn for another width, is removed first to keep one entry per
    // page.
    m_kept.remove_if([page](const auto& kept) { return kept.first == page; });
    m_kept.emplace_front(page, std::move(image));
    // With KeptPages at 6, a seventh image pushes out the one at the back, the least recently
    // used.
    while (int(m_kept.size()) > KeptPages)
        m_kept.pop_back();
    if (page == m_current)
        display(page, m_kept.front().second);
    else if (m_current != m_shown)
        showPage(m_current); // the operator moved on while this page was drawn
}

// Each display starts at the top of the page, also when the same page was redrawn for a new width.
// m_shown is set before the signal, so receivers already read the new page from shownPage().
void ReportPreviewWindow::display(int page, const QImage& image) {
    m_page->setPixmap(QPixmap::fromImage(image));
    m_page->setAccessibleName(QStringLiteral("Страница %1").arg(page + 1));
    m_shown = page;
    m_scroll->verticalScrollBar()->setValue(0);
    emit pageShown(page);
}
