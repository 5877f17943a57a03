#pragma once

#include "DirectoryDescription.h"

#include <QObject>
#include <array>
#include <functional>

class DirectoryPage;
class IniFile;
class OutputProgressWindow;
class QCheckBox;
class QWidget;
class ReportSaveDialog;

// The output functions of both directories: fills each page's output menu (PopupMenu1 /
// PopupMenu2) and gives it what it reads from the page. The progress window and the save
// dialog are one for both directories and for the call journal window.
class OutputActions : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<IniFile*()> settings;    // for the report folders
        std::function<void(DirectoryId)> dial; // "Набрать номер" on a directory's grid
        QCheckBox* dialEnableBox = nullptr;    // DialEnableBox
    };

    // window: the parent of the progress window, the save dialog and the menus' boxes.
    OutputActions(std::array<DirectoryPage*, 2> pages, Hooks hooks, QWidget* window);

    OutputProgressWindow* progressWindow() const { return m_progressWindow; }

    // The main window is being closed. While a report, copy or print is still running, asks
    // the operator; an output given up is stopped and ended before this returns. False: the
    // operator keeps the window open and the output runs on.
    bool mayCloseWindow();
    ReportSaveDialog* saveDialog() const { return m_saveDialog; }

private:
    QWidget* m_window;
    OutputProgressWindow* m_progressWindow;
    ReportSaveDialog* m_saveDialog;
};
