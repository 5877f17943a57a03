#pragma once

#include <QObject>
#include <QString>

class MainWindow;

// For end-to-end runs only, switched on by QUORVEX_COMPLETION_RECORD naming a file: after
// every completed search the shell appends one JSON line with the directory, the phone field
// and its match type, the counter caption and the records shown, so that a test outside the
// process sees what the operator would see.
class SearchCompletionRecord : public QObject {
    Q_OBJECT
public:
    static constexpr const char* EnvironmentVariable = "QUORVEX_COMPLETION_RECORD";

    SearchCompletionRecord(const QString& path, MainWindow* window);

    // Installs the record when the environment asks for it; nothing otherwise.
    static void installIfAsked(MainWindow* window);

private:
    void write(int directory);

    QString m_path;
    MainWindow* m_window;
};
