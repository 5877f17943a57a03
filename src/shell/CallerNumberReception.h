#pragma once

#include "CallRecord.h"
#include "DirectoryDescription.h"

#include <QObject>
#include <array>
#include <functional>
#include <optional>

class CallRecorder;
class DirectoryPage;
class QCheckBox;

// A caller's number, from the starter or the command line: put into the phone field of the
// current slot of each chosen directory, and searched there. A directory whose search still
// runs searches the number when that search has ended (the newest number, if several came
// meanwhile). The recorder is told each step, so that the call journal learns how it went.
class CallerNumberReception : public QObject {
    Q_OBJECT
public:
    // The settings page's boxes that decide where a number goes and whether the window pops up.
    struct Options {
        QCheckBox* searchPrivate = nullptr; // SearchPrivateBox
        QCheckBox* searchPlants = nullptr;  // SearchPlantsBox
        QCheckBox* popUp = nullptr;         // PopupBox
    };

    CallerNumberReception(std::array<DirectoryPage*, 2> pages, Options options,
                          CallRecorder* recorder, std::function<void()> popUpWindow,
                          QObject* parent = nullptr);

    // A number received: written into the call journal with how its searches go, and
    // searched in the chosen directories.
    void receive(const QString& number, const CallSource& source);
    // The number searched in the chosen directories without a new call in the journal (the
    // journal window's "search again").
    void search(const QString& number);
    // The number that waits for a directory's running search to end; empty when none.
    std::optional<QString> pendingNumber(DirectoryId directory) const {
        return m_pending[int(directory)];
    }

signals:
    // A number arrived, before its searches start (a screen reader is told of the call).
    void numberReceived(const QString& number);

private:
    void searchIn(DirectoryId directory, const QString& number);
    void searchPending(DirectoryId directory);

    std::array<DirectoryPage*, 2> m_pages;
    Options m_options;
    CallRecorder* m_recorder;
    std::function<void()> m_popUpWindow;
    std::array<std::optional<QString>, 2> m_pending;
};
