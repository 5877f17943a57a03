#pragma once

#include "ConditionTabs.h"
#include "DirectoryPage.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// Types the text into the page's condition field and runs the search to its end.
inline void searchField(DirectoryPage* page, const QString& field, const QString& text,
                        int timeoutMs = 30000) {
    page->conditionTabs()->setFieldText(page->description().conditionFieldIndex(field), text);
    QSignalSpy done(page, &DirectoryPage::searchCompleted);
    page->startSearch(page->searchButton());
    QTRY_VERIFY_WITH_TIMEOUT(done.count() == 1, timeoutMs);
}
