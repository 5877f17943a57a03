#pragma once

#include "IniFile.h"
#include "OutputMenu.h"
#include "OutputProgressWindow.h"
#include "OutputWalk.h"
#include "ReportSaveDialog.h"
#include "ResultCopy.h"
#include "ResultGrid.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <atomic>
#include <memory>

// The menu item of that object name, nullptr when the menu has none.
inline QAction* menuItem(const QMenu* menu, const QString& name) {
    for (QAction* action : menu->actions())
        if (action->objectName() == name)
            return action;
    return nullptr;
}

// A directory page as the output functions see it: a phone edit, the report button, the
// real result grid over a ResultCopy, the page's empty output menu, the settings file, and
// the shared progress window and save dialog.
struct OutputPageFixture {
    explicit OutputPageFixture(DirectoryId id, const QString& settingsPath)
        : directory(directoryDescription(id))
        , settings(std::make_unique<IniFile>(settingsPath.toStdString())) {
        window.setObjectName(QStringLiteral("QRVShellMForm"));
        phoneEdit = new QLineEdit(&window);
        phoneEdit->setObjectName(directory.conditionFields.first().editName);
        reportButton =
            new QPushButton(QStringLiteral("Отчёт...                        (F8)"), &window);
        reportButton->setObjectName(directory.controls.reportButton);
        reportButton->setFocusPolicy(Qt::ClickFocus);
        grid = new ResultGrid(directory, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(phoneEdit);
        layout->addWidget(reportButton);
        layout->addWidget(grid);
        popupMenu = new QMenu(&window);
        popupMenu->setObjectName(directory.controls.popupMenu);
        progressWindow = new OutputProgressWindow(&window);
        saveDialog = new ReportSaveDialog(&window);

        OutputMenuHooks hooks;
        hooks.sources.selection = [this] { return grid->selection(); };
        hooks.sources.counterCaption = [this] { return counterCaption; };
        hooks.sources.headerCaption = [this] { return headerCaption; };
        hooks.sources.gridFields = [this] {
            QStringList fields;
            for (const GridColumnPlacement& placement : grid->columnPlacements())
                fields.append(placement.field);
            return fields;
        };
        hooks.sources.settings = [this] { return settings.get(); };
        hooks.grid = grid;
        hooks.reportButton = reportButton;
        hooks.phoneEdit = [this] { return phoneEdit; };
        hooks.dialEnabled = [this] { return dialEnabled; };
        hooks.dial = [this](const QString& phone) { dialled.append(phone); };
        outputMenu = new OutputMenu(popupMenu, directory, &window, progressWindow, saveDialog,
                                    std::move(hooks), &window);
        window.resize(640, 480);
    }

    // Binds a copy of the records to the grid and offers the menu, as a completed search
    // does.
    void bind() {
        grid->setSelection(ResultCopy::fromRecords(directory, records));
        grid->setOutputMenu(popupMenu);
    }

    // Waits until the output started last has ended and shown its outcome.
    bool waitForOutput(int timeoutMs = 120000) {
        QElapsedTimer timer;
        timer.start();
        while (progressWindow->isBusy() || outputMenu->actions()->isWriting()) {
            if (timer.hasExpired(timeoutMs))
                return false;
            QTest::qWait(5);
        }
        return true;
    }

    const DirectoryDescription& directory;
    QList<QStringList> records; // in result-column order
    std::unique_ptr<IniFile> settings;
    QWidget window;
    QLineEdit* phoneEdit;
    QPushButton* reportButton;
    ResultGrid* grid;
    QMenu* popupMenu;
    OutputProgressWindow* progressWindow;
    ReportSaveDialog* saveDialog;
    OutputMenu* outputMenu;
    QString counterCaption = QStringLiteral("3 (0,2 Кб)");
    QString headerCaption = QStringLiteral("Дата отчёта: 20.12.2026, всего записей: 3");
    bool dialEnabled = true;
    QStringList dialled;
};

// Subscribers "Абонент 1" ... of Садовая, bound to the page's grid.
inline void fillPrivate(OutputPageFixture& page, int records) {
    for (int i = 1; i <= records; ++i)
        page.records.append({QStringLiteral("Абонент %1").arg(i), QString::number(1000000 + i),
                             QStringLiteral("Садовая"), QString::number(i), "1"});
    page.bind();
}

// The page count of a PDF file (pdfinfo of poppler-utils), -1 when unknown.
inline int pdfPages(const QString& file) {
    QProcess info;
    info.start("pdfinfo", {file});
    info.waitForFinished();
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                           .match(QString::fromUtf8(info.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Holds a walk at its first report point until open is released or a cancel is asked for.
// Shared with the walk's thread, which may outlive a test that failed.
struct WalkHold {
    QSemaphore open;
    std::atomic<int> reportPoints{0};

    static std::shared_ptr<WalkHold> attach(OutputWalk* walk, int timeoutMs = 180000) {
        auto hold = std::make_shared<WalkHold>();
        walk->setReportPointHook([hold, walk, timeoutMs] {
            if (++hold->reportPoints > 1)
                return;
            QElapsedTimer held;
            held.start();
            while (!hold->open.tryAcquire(1, 10) && !walk->cancelRequested() &&
                   !held.hasExpired(timeoutMs)) {
            }
        });
        return hold;
    }
};
