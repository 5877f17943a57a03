/*
 * Builds the settings page in code, with fixed coordinates on a panel of fixed size that
 * resizeEvent() keeps in the middle of the page. The page neither reads nor writes the settings
 * file: it gives the controls their starting values and ranges, and SettingsBinding fills and
 * collects them from outside. SettingsBinding finds the check boxes by object name, so those names
 * are part of the contract between the two. The version labels and the directory field get their
 * real texts only when fillVersionLabels() and showDirectory() are called after construction.
 */
#include "SettingsPage.h"

#include "CallJournal.h"
#include "CallJournalWindow.h"
#include "DatabaseConnection.h"
#include "HelpWindow.h"
#include "ShellSettings.h"

#include "ClampingSpinBox.h"
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <QSpinBox>

namespace {

// In pixels; the group box, the caption lines and the help button are all measured from this
// width.
constexpr int PanelWidth = 497;
// The group box takes the upper 290 pixels, which leaves 47 below it for the version, the
// directory and the help button.
constexpr int PanelHeight = 337;
// The left edge of the check boxes; the memory limit's label and field are set 4 pixels further
// in, at 20.
constexpr int BoxLeft = 16;

} // namespace

// Qt's default Tab order follows the order in which widgets are created, so moving a block of this
// constructor also changes the path of the Tab key.
SettingsPage::SettingsPage(QWidget* parent)
    : QWidget(parent)
    , m_panel(new QFrame(this)) {
    setObjectName(QStringLiteral("TabSheet3"));
    m_panel->setObjectName(QStringLiteral("SettingsPanel"));
    m_panel->resize(PanelWidth, PanelHeight);

    auto* group = new QGroupBox(QStringLiteral("Настройки"), m_panel);
    group->setObjectName(QStringLiteral("GroupBox1"));
    group->setGeometry(0, 0, PanelWidth, 290);

    addGroupCaption(group, QStringLiteral("Разрешить редактирование таблиц  "), 20);
    m_privateEditEnabled = addCheckBox(group, QStringLiteral("PrivEditEnabledBox"),
                                       QStringLiteral("квартирных телефонов"), 36, 30);
    m_plantsEditEnabled = addCheckBox(group, QStringLiteral("PlantsEditEnabledBox"),
                                      QStringLiteral("телефонов предприятий"), 54, 30);
    // Editing the directories is not offered: both boxes stay greyed, the grids read-only.
    m_privateEditEnabled->setEnabled(false);
    m_plantsEditEnabled->setEnabled(false);
    // Held in a local variable only, since nothing touches it after construction; the group box
    // owns it and deletes it.
    auto* packButton = new QPushButton(QStringLiteral("Упаковать таблицу..."), group);
    packButton->setObjectName(QStringLiteral("Button7"));
    packButton->setAccessibleName(packButton->text());
    packButton->setGeometry(302, 47, 163, 25);
    packButton->setEnabled(false); // has no action; the operator sees it greyed

    addGroupCaption(group, QStringLiteral("Быстродействие  "), 78);
    m_releaseIndexes =
        addCheckBox(group, QStringLiteral("ReleaseIdxBox"),
                    QStringLiteral("Уничтожать старые индексы при переиндексации"), 94, 40);
    m_emptyTable = addCheckBox(group, QStringLiteral("EmptyTableBox"),
                               QStringLiteral("Уничтожать выборку при смене справочника"), 112, 50);
    auto* limitText =
        new QLabel(QStringLiteral("Не копировать выборку в память, если её объём больше"), group);
    limitText->setObjectName(QStringLiteral("StaticText1"));
    limitText->setProperty("helpContext", 35);
    limitText->move(BoxLeft + 4, 132);
    m_maxQuerySize = new ClampingSpinBox(group);
    m_maxQuerySize->setObjectName(QStringLiteral("MaxQuerySize"));
    // The unit stands in a separate label after the field, so it is added to the spoken name;
    // otherwise a screen reader would announce the limit without its unit.
    m_maxQuerySize->setAccessibleName(limitText->text() + QStringLiteral(", Кб"));
    m_maxQuerySize->setProperty("helpContext", 35);
    m_maxQuerySize->setRange(ShellSettings::MinMaxQuerySize, ShellSettings::MaxMaxQuerySize);
    m_maxQuerySize->setSingleStep(ShellSettings::MaxQuerySizeStep);
    // Also the value that stays when the settings file has no limit, because
    // SettingsBinding::load() takes the controls' present state as its fallback.
    m_maxQuerySize->setValue(ShellSettings::DefaultMaxQuerySize);
    m_maxQuerySize->setGeometry(BoxLeft + 4, 150, 90, 21);
    // The text has no & and so gives no shortcut; the tie tells assistive tools which field the
    // label belongs to.
    limitText->setBuddy(m_maxQuerySize);
    auto* kilobytes = new QLabel(QStringLiteral("Кб"), group);
    kilobytes->setObjectName(QStringLiteral("StaticText2"));
    kilobytes->setProperty("helpContext", 35);
    // The field spans 20 to 110, so the unit begins 6 pixels after it, at 116.
    kilobytes->move(BoxLeft + 100, 153);

    addGroupCaption(group, QStringLiteral("Определившийся номер искать в таблице:  "), 180);
    m_searchPrivate = addCheckBox(group, QStringLiteral("AONSearchPrivateBox"),
                                  QStringLiteral("квартирных телефонов"), 196, 9);
    m_searchPlants = addCheckBox(group, QStringLiteral("AONSearchPlantsBox"),
                                 QStringLiteral("телефонов предприятий"), 214, 9);
    m_popup = addCheckBox(group, QStringLiteral("PopupBox"),
                          QStringLiteral("\"всплывать\" при определении номера"), 232, 11);

    // The call journal, beside the options of the received number.
    constexpr int JournalHelp = CallJournalWindow::HelpTopic;
    m_callJournalButton = new QPushButton(QStringLiteral("Журнал звонков... (Ctrl+J)"), group);
    m_callJournalButton->setObjectName(QStringLiteral("CallJournalButton"));
    // The spoken name leaves out the dots and the shortcut that the caption shows.
    m_callJournalButton->setAccessibleName(QStringLiteral("Журнал звонков"));
    m_callJournalButton->setProperty("helpContext", JournalHelp);
    m_callJournalButton->setGeometry(302, 194, 163, 25);
    auto* daysText = new QLabel(QStringLiteral("Хранить, дней:"), group);
    daysText->setObjectName(QStringLiteral("CallJournalDaysLabel"));
    daysText->setProperty("helpContext", JournalHelp);
    // The label ends at 406, 4 pixels before the field at 410; the field ends at 465, as the
    // button above does (302 + 163).
    daysText->setGeometry(302, 227, 104, 16);
    m_callJournalDays = new QSpinBox(group);
    m_callJournalDays->setObjectName(QStringLiteral("CallJournalDays"));
    m_callJournalDays->setAccessibleName(QStringLiteral("Хранить звонки в журнале, дней"));
    m_callJournalDays->setProperty("helpContext", JournalHelp);
    // The range has to come before the value: a new QSpinBox spans 0 to 99 and would cut a larger
    // number.
    m_callJournalDays->setRange(CallJournal::MinKeepDays, CallJournal::MaxKeepDays);
    m_callJournalDays->setValue(CallJournal::DefaultKeepDays);
    m_callJournalDays->setGeometry(410, 224, 55, 21); // right-aligned with the button
    daysText->setBuddy(m_callJournalDays);

    addGroupCaption(group, QStringLiteral("Общие  "), 254);
    m_dialEnable = addCheckBox(
        group, QStringLiteral("DialEnableBox"),
        QStringLiteral("Двойной щелчок или Ctrl+Enter в таблице набирает номер"), 268, 10);

    QFont bold = font();
    bold.setBold(true);
    // This text and the build text below are placeholders that stay visible until
    // fillVersionLabels() replaces them.
    m_versionLabel = new QLabel(QStringLiteral("версия 0.62"), m_panel);
    m_versionLabel->setObjectName(QStringLiteral("VerLabel"));
    m_versionLabel->setFont(bold);
    m_versionLabel->setGeometry(8, 298, 160, 16);
    m_buildLabel = new QLabel(QStringLiteral("build XXXX"), m_panel);
    m_buildLabel->setObjectName(QStringLiteral("BuildLabel"));
    m_buildLabel->setFont(bold);
    m_buildLabel->setGeometry(8, 316, 160, 16);

    // Between the version labels and the help button: the directory that is open, read-only
    // text that scrolls (a long path) and can be copied.
    auto* directoryCaption = new QLabel(QStringLiteral("Справочник:"), m_panel);
    directoryCaption->setObjectName(QStringLiteral("DirectoryCaption"));
    directoryCaption->setGeometry(172, 296, 168, 16);
    // Empty until showDirectory() is called. A read-only line edit, unlike a label, can take the
    // focus, so its text can be reached from the keyboard.
    m_directory = new QLineEdit(m_panel);
    m_directory->setObjectName(QStringLiteral("DirectoryField"));
    m_directory->setReadOnly(true);
    m_directory->setAccessibleName(QStringLiteral("Справочник"));
    m_directory->setGeometry(172, 312, 168, 20);
    directoryCaption->setBuddy(m_directory);

    m_helpButton = new QPushButton(QStringLiteral("Несколько слов..."), m_panel);
    m_helpButton->setObjectName(QStringLiteral("BitBtn1"));
    m_helpButton->setAccessibleName(m_helpButton->text());
    m_helpButton->setProperty("helpContext", HelpWindow::GeneralTopic);
    // Starts at 497 - 148 = 349, 9 pixels after the directory field's end at 340, and stops at
    // 489, 8 short of the panel's edge.
    m_helpButton->setGeometry(PanelWidth - 148, 302, 140, 27);
}

// `name` is what SettingsBinding searches for, so it must stay equal to the box name in that
// option's row. Only the position is set, and Qt sizes the box to its caption when it is shown.
// Boxes of one group stand 18 pixels apart, as at 196, 214 and 232.
QCheckBox* SettingsPage::addCheckBox(QWidget* parent, const QString& name, const QString& caption,
                                     int top, int helpContext) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setAccessibleName(caption);
    box->setProperty("helpContext", helpContext);
    box->move(BoxLeft, top);
    return box;
}

// Draws a caption with a sunken line running from its end toward the right side. The line starts
// where the label's size hint ends, so the two blanks that callers put after the caption form the
// gap between text and line. A caption 180 pixels wide starts the line at 188 with a width of 497
// - 16 - 188 = 293, and it ends at 481 whatever the caption's length.
void SettingsPage::addGroupCaption(QWidget* parent, const QString& caption, int top) {
    auto* label = new QLabel(caption, parent);
    label->move(8, top - 2);
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    const int lineLeft = 8 + label->sizeHint().width();
    line->setGeometry(lineLeft, top + 4, PanelWidth - 16 - lineLeft, 2);
}

void SettingsPage::fillVersionLabels() {
    m_versionLabel->setText(
        QStringLiteral("Версия %1.%2").arg(QUORVEX_VERSION_MAJOR).arg(QUORVEX_VERSION_MINOR));
    // The low 32 bits of the file version 0.62.0.25 (third part × 65536 + fourth part); the
    // third part is 0, so the build number alone.
    const quint32 build = quint32(QUORVEX_VERSION_BUILD);
    // Padded with zeros to at least four digits: 25 is shown as "build 0025", while a five-digit
    // number is shown whole.
    m_buildLabel->setText(QStringLiteral("build %1").arg(build, 4, 10, QLatin1Char('0')));
}

QString SettingsPage::directoryText(const std::optional<ConnectionSetting>& setting,
                                    const QString& error) {
    // The error is used only here; once there is a setting, the text comes from it and `error` is
    // ignored.
    if (!setting)
        return QStringLiteral("не открыт: ") + error;
    switch (setting->kind) {
    case ConnectionSetting::Kind::SQLite:
        return QStringLiteral("файл SQLite ") + setting->displayName();
    case ConnectionSetting::Kind::PostgreSQL:
        return QStringLiteral("сервер PostgreSQL ") + setting->displayName();
    // Leaves the switch for the ODBC text below, so that every path returns a value. A kind added
    // later without its own case would also be shown as ODBC.
    case ConnectionSetting::Kind::Odbc:
        break;
    }
    return QStringLiteral("источник ODBC ") + setting->displayName();
}

void SettingsPage::showDirectory(const std::optional<ConnectionSetting>& setting,
                                 const QString& error) {
    const QString text = directoryText(setting, error);
    m_directory->setText(text);
    // setText() leaves the cursor at the end, which would scroll a long path to its tail; at 0 the
    // field shows the beginning, with the kind of directory. The tooltip holds the whole text.
    m_directory->setCursorPosition(0);
    m_directory->setToolTip(text);
}

// The panel is moved but never resized. On a page of 600 × 400 it stands at 51,31; on a page 400
// wide its left edge is at -48, so both sides are cut about equally.
void SettingsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Kept centred; each halved value is rounded toward zero.
    m_panel->move((width() - m_panel->width()) / 2, (height() - m_panel->height()) / 2);
}
