/*
 * Holds the wording and column widths of the two text reports and puts their heading lines
 * together. textReportLayout picks the table by directory; columnHeading and dateLine then build
 * lines from it, the latter calling counterCount when the table wants the count alone.
 */
#include "TextReportLayout.h"

const QString CancelledNotice = QStringLiteral("     ... Прервано пользователем ...");

namespace {

// Titles and values share their widths here, so the column heading is 21 + 8 + 21 + 7 + 5 = 62
// characters long.
TextReportLayout privateLayout() {
    return {QStringLiteral("      *** Выборка из таблицы квартирных телефонов ***"),
            QStringLiteral("        Дата отчёта: "),
            QStringLiteral(", всего записей: "),
            true,
            {{"fio", 21, true, QStringLiteral("ФИО"), 21},
             {"phone", 8, true, QStringLiteral("Телефон"), 8},
             {"street", 21, true, QStringLiteral("Улица"), 21},
             {"bldg", 7, true, QStringLiteral("Дом"), 7},
             {"aprt", 5, true, QStringLiteral("Кв."), 5}}};
}

TextReportLayout plantsLayout() {
    // The building closes the line unpadded, though its title is padded to 7.
    return {QStringLiteral("      *** Выборка из таблицы телефонов предприятий ***"),
            QStringLiteral("        Дата отчёта: "),
            QStringLiteral(", всего записей: "),
            false,
            {{"phone", 8, true, QStringLiteral("Телефон"), 8},
             {"plant", 53, true, QStringLiteral("Название"), 53},
             {"sub_name", 53, true, QStringLiteral("Подразделение"), 53},
             {"street", 21, true, QStringLiteral("Улица"), 21},
             {"bldg", 0, false, QStringLiteral("Дом"), 7}}};
}

} // namespace

QString TextReportLayout::columnHeading() const {
    QString line;
    // leftJustified pads but does not cut, so a title longer than its width would push the later
    // ones right.
    for (const TextReportColumn& column : columns)
        line += column.heading.leftJustified(column.headingWidth, QLatin1Char(' '));
    return line;
}

QString TextReportLayout::dateLine(const QString& date, const QString& counterCaption) const {
    return dateLead + date + countLead +
           (wholeCounterText ? counterCaption : counterCount(counterCaption));
}

const TextReportLayout& textReportLayout(DirectoryId id) {
    // The order must follow the DirectoryId values, which index the array.
    static const TextReportLayout layouts[] = {privateLayout(), plantsLayout()};
    return layouts[static_cast<int>(id)];
}

QString counterCount(const QString& counterCaption) {
    const QString trimmed = counterCaption.trimmed();
    // After trimming, a blank found here follows a word; with none, as in "1234" or an empty
    // caption, the trimmed text is returned whole.
    const qsizetype blank = trimmed.indexOf(QLatin1Char(' '));
    return blank < 0 ? trimmed : trimmed.left(blank);
}
