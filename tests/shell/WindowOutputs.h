#pragma once

// The output functions of a real main window, and the files they write.

#include "DirectoryPage.h"
#include "MainWindow.h"
#include "OutputMenu.h"
#include "RecordedBoxes.h"
#include "ReportActions.h"

#include <QFile>

// The output actions behind a page's output menu.
inline ReportActions* actionsOf(MainWindow* window, DirectoryPage* page) {
    for (OutputMenu* menu : window->findChildren<OutputMenu*>())
        if (menu->menu() == page->outputMenu())
            return menu->actions();
    return nullptr;
}

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The boxes shown, but for those of one kind (the confirmations of a written report).
inline QStringList boxesBut(MessageBoxes::Kind kind) {
    QStringList texts;
    for (const RecordedBoxes::Shown& box : RecordedBoxes::shownBoxes())
        if (box.kind != kind)
            texts << box.text;
    return texts;
}
