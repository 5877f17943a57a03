#pragma once

// Both directory pages over the fixture directory in a plain window, with no main window
// around them: for the objects the main window owns, driven on their own.

#include "ConditionTabs.h"
#include "DatabaseConnection.h"
#include "DirectoryPage.h"
#include "ShellStartOptions.h"

#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <array>

struct DirectoryPagesFixture {
    // The database is the one the test environment names (ShellTestEnvironment::prepare).
    DirectoryPagesFixture() {
        auto* tabs = new QTabWidget(&window);
        QString error;
        const std::optional<ConnectionSetting> setting =
            parseConnectionSetting(resolveDatabaseSetting(ShellStartOptions::parse({})), &error);
        for (DirectoryId id : {DirectoryId::Private, DirectoryId::Plants}) {
            auto* page =
                new DirectoryPage(directoryDescription(id), setting, error, &statusText, tabs);
            page->conditionTabs()->showCurrentSlot();
            pages[int(id)] = page;
            tabs->addTab(page, directoryDescription(id).name);
        }
        (new QVBoxLayout(&window))->addWidget(tabs);
        window.resize(640, 480);
    }

    DirectoryPage* page(DirectoryId id) const { return pages[int(id)]; }
    bool searchesEnded() const { return !pages[0]->isSearchBusy() && !pages[1]->isSearchBusy(); }

    QString statusText; // outlives the pages, which show it
    QWidget window;
    std::array<DirectoryPage*, 2> pages{};
};
