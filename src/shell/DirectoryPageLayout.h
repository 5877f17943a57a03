#pragma once

#include "DirectoryDescription.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// What the window's layout adds to a directory's description: the page caption, how the
// condition fields stand on the screen, the grid's preset column widths and the wording
// of the printed report's page header. Data keyed by directory, one set of code for both.
struct DirectoryPageLayout {
    QString pageCaption;                    // "Квартирные (F5)"
    QList<QStringList> conditionRows;       // field names per screen row, top to bottom
    QHash<QString, int> presetColumnWidths; // grid columns with a preset width
    QString reportCaptionDateLead;          // "Дата отчёта: "
    QString reportCaptionCountLead;         // ", всего записей: "
};

const DirectoryPageLayout& directoryPageLayout(DirectoryId id);
