#pragma once

#include "DirectoryDescription.h"

#include <QObject>
#include <array>

class DirectoryPage;

// The synchronous search of the two directories: while it is on, the conditions both have
// (selected slot, phone and street with their match types, building) are kept equal on both
// pages, and a search started on one page starts the other directory's search first. The
// mode is shown by the two check boxes, which always agree.
class SynchronousSearch : public QObject {
    Q_OBJECT
public:
    SynchronousSearch(DirectoryPage* privatePage, DirectoryPage* plantsPage,
                      QObject* parent = nullptr);

    bool isOn() const;
    // The toggle buttons and Alt+C: inverts the Private box, whose handler does the rest.
    void toggle();
    // Copies the shared conditions from source to the other directory; nothing while the
    // mode is off or while a copy runs (the changes it makes would copy back).
    void mirrorConditions(DirectoryId source);

private:
    void privateBoxToggled();
    void plantsBoxToggled();
    void startOtherFirst(DirectoryId starting, QObject* sender);
    DirectoryPage* page(DirectoryId id) const { return m_pages[int(id)]; }

    std::array<DirectoryPage*, 2> m_pages;
    int m_mirrorGuard = 0;
};
