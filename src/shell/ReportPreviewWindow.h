#pragma once

#include <QImage>
#include <QThreadPool>
#include <QWidget>
#include <functional>
#include <list>
#include <memory>
#include <set>

class OutputWalk;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpinBox;
class ReportPages;

// The preview of a printed report ("Отобранные записи"): a window beside the main window,
// not modal, that shows one page at a time. Where the pages begin is found by a walk on a
// thread of its own, with its progress and a cancel; each page is drawn on another thread
// when it is first shown, and only the last few pages drawn are kept. So the first page is
// there at once, whatever the size of the selection, and the window never waits for pages
// it does not show.
class ReportPreviewWindow : public QWidget {
    Q_OBJECT
public:
    // Pages drawn and kept for going back and forth.
    static constexpr int KeptPages = 6;

    // print: the window's own "Печать..." button, for the selection the preview shows; it
    // gets the window, as the parent of the print dialog.
    using Print = std::function<void(QWidget* dialogParent)>;
    ReportPreviewWindow(std::shared_ptr<ReportPages> pages, Print print, QWidget* parent);
    ~ReportPreviewWindow() override; // stops the walk and the drawing

    // Page index from 0; the page is drawn if it is not kept.
    void showPage(int page);
    int currentPage() const { return m_current; }
    // Pages known so far (all of them once the walk has ended).
    int pageCount() const;
    bool isLayingOut() const;
    int keptPageCount() const { return int(m_kept.size()); }
    // The image on screen, and the page it shows (-1: none yet).
    int shownPage() const { return m_shown; }
    OutputWalk* layoutWalk() const { return m_walk; }

signals:
    void pageShown(int page);
    void layoutEnded();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    void startLayout();
    void layoutProgressed(int percent);
    void layoutFinished(bool complete);
    void updateControls();
    int wantedWidth() const;
    void requestRender(int page);
    void rendered(int page, QImage image);
    void display(int page, const QImage& image);

    std::shared_ptr<ReportPages> m_pages;
    Print m_print;
    OutputWalk* m_walk;
    QThreadPool m_drawing;                    // one thread: pages are drawn one after another
    std::set<int> m_pending;                  // pages being drawn
    std::list<std::pair<int, QImage>> m_kept; // most recently shown first
    int m_current = 0;
    int m_shown = -1;
    bool m_laidOut = false;
    bool m_started = false;

    QScrollArea* m_scroll = nullptr;
    QLabel* m_page = nullptr;
    QPushButton* m_first = nullptr;
    QPushButton* m_previous = nullptr;
    QSpinBox* m_pageNumber = nullptr;
    QLabel* m_pageCount = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_last = nullptr;
    QPushButton* m_printButton = nullptr;
    QLabel* m_layoutLabel = nullptr;
    QProgressBar* m_layoutProgress = nullptr;
    QPushButton* m_layoutCancel = nullptr;
};
