/*
 * Writes what the shell shows after a completed search as one line of JSON. The constructor ties
 * both directory pages to write(), which reads the widgets and the current selection at that
 * moment and appends the result to the file.
 */
#include "SearchCompletionRecord.h"

#include "ConditionEdit.h"
#include "ConditionTabs.h"
#include "DirectoryPage.h"
#include "MainWindow.h"
#include "Selection.h"

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTabWidget>

SearchCompletionRecord::SearchCompletionRecord(const QString& path, MainWindow* window)
    : QObject(window)
    , m_path(path)
    , m_window(window) {
    // Each connection captures its own index, so write() knows which page finished even when
    // another one is in front.
    for (int directory = 0; directory < 2; ++directory)
        connect(window->directoryPage(directory), &DirectoryPage::searchCompleted, this,
                [this, directory] { write(directory); });
}

void SearchCompletionRecord::installIfAsked(MainWindow* window) {
    const QString path = qEnvironmentVariable(EnvironmentVariable);
    // The window becomes the parent and deletes the record with itself, so no pointer is kept
    // here.
    if (!path.isEmpty())
        new SearchCompletionRecord(path, window);
}

void SearchCompletionRecord::write(int directory) {
    DirectoryPage* page = m_window->directoryPage(directory);
    ConditionTabs* tabs = page->conditionTabs();
    const int phoneField = page->description().conditionFieldIndex(QStringLiteral("phone"));
    QJsonObject record{
        {QStringLiteral("directory"), page->objectName()},
        {QStringLiteral("phone"), tabs->phoneEdit()->text()},
        {QStringLiteral("phoneMatchType"), tabs->matchTypeBox(phoneField)->currentIndex()},
        {QStringLiteral("slot"), tabs->currentSlot()},
        {QStringLiteral("page"), m_window->pageControl()->currentIndex()},
        {QStringLiteral("counter"), page->counterLabel()->text()},
    };
    QJsonArray rows;
    // Without a selection, "rows" is still written, as an empty array.
    if (const SelectionPtr selection = page->currentSelection()) {
        selection->forEachRecord([&rows](qint64, const QStringList& values) {
            rows.append(QJsonArray::fromStringList(values));
            return true;
        });
    }
    record.insert(QStringLiteral("rows"), rows);
    // Append mode keeps the lines of earlier searches. If the file cannot be opened, this search
    // leaves no line and the shell carries on.
    QFile file(m_path);
    if (!file.open(QIODevice::Append | QIODevice::WriteOnly))
        return;
    // One write per line, so a reader never sees half of one.
    file.write(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
}
