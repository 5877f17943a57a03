/*
 * Builds the two fixed page layouts once and returns them by directory id, always as references to
 * the same static objects, so callers can hold them without copying.
 */
#include "DirectoryPageLayout.h"

namespace {

DirectoryPageLayout privateLayout() {
    DirectoryPageLayout layout;
    layout.pageCaption = QStringLiteral("Квартирные (F5)");
    // Each inner list is one screen row: here bldg and aprt share the third row.
    layout.conditionRows = {{"phone"}, {"street"}, {"bldg", "aprt"}, {"fio"}};
    layout.presetColumnWidths = {{"phone", 66}, {"street", 224}};
    layout.reportCaptionDateLead = QStringLiteral("Дата отчёта: ");
    layout.reportCaptionCountLead = QStringLiteral(", всего записей: ");
    return layout;
}

DirectoryPageLayout plantsLayout() {
    DirectoryPageLayout layout;
    layout.pageCaption = QStringLiteral("Предприятия (F6)");
    layout.conditionRows = {{"phone"}, {"street"}, {"bldg"}, {"plant"}, {"sub_name"}};
    layout.presetColumnWidths = {{"plant", 251}, {"sub_name", 179}, {"street", 87}, {"bldg", 28}};
    // The Plants report has always used dashes here; operators know both headers.
    layout.reportCaptionDateLead = QStringLiteral("Дата отчёта - ");
    layout.reportCaptionCountLead = QStringLiteral(", всего записей - ");
    return layout;
}

} // namespace

const DirectoryPageLayout& directoryPageLayout(DirectoryId id) {
    // The numeric value of the id is the index, so the entries must stand in the order of
    // DirectoryId.
    static const DirectoryPageLayout layouts[] = {privateLayout(), plantsLayout()};
    return layouts[static_cast<int>(id)];
}
