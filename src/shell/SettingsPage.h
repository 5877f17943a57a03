#pragma once

#include <QWidget>
#include <optional>

struct ConnectionSetting;

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The settings page (TabSheet3): the option controls in SettingsPanel, kept centred in the
// page, and the version labels.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(QWidget* parent = nullptr);

    // The accessors return widgets owned by the page through Qt's parent links; callers must not
    // delete them or keep them longer than the page.
    QFrame* panel() const { return m_panel; }
    // This box and the next are disabled in the constructor, so the operator can't change them,
    // though code still can.
    QCheckBox* privateEditEnabledBox() const { return m_privateEditEnabled; }
    QCheckBox* plantsEditEnabledBox() const { return m_plantsEditEnabled; }
    QCheckBox* releaseIndexesBox() const { return m_releaseIndexes; }
    QCheckBox* emptyTableBox() const { return m_emptyTable; }
    QCheckBox* searchPrivateBox() const { return m_searchPrivate; }
    QCheckBox* searchPlantsBox() const { return m_searchPlants; }
    QCheckBox* popupBox() const { return m_popup; }
    QCheckBox* dialEnableBox() const { return m_dialEnable; }
    // In kilobytes. The object is a ClampingSpinBox, seen here through its base class.
    QSpinBox* maxQuerySize() const { return m_maxQuerySize; }
    QPushButton* helpButton() const { return m_helpButton; }
    // The call journal: its window, and the days its calls are kept.
    QPushButton* callJournalButton() const { return m_callJournalButton; }
    QSpinBox* callJournalDays() const { return m_callJournalDays; }

    // "Версия 0.62" and "build 0025" from the compiled-in version.
    void fillVersionLabels();

    // Which directory the desk searches: its kind and where it is, a password never shown;
    // without a usable setting, why there is none.
    void showDirectory(const std::optional<ConnectionSetting>& setting, const QString& error);
    static QString directoryText(const std::optional<ConnectionSetting>& setting,
                                 const QString& error);
    QLineEdit* directoryField() const { return m_directory; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // name must be unique on the page, since boxes are looked up by it; top is in the parent's
    // pixels.
    QCheckBox* addCheckBox(QWidget* parent, const QString& name, const QString& caption, int top,
                           int helpContext);
    void addGroupCaption(QWidget* parent, const QString& caption, int top);

    QFrame* m_panel;
    QCheckBox* m_privateEditEnabled;
    QCheckBox* m_plantsEditEnabled;
    QCheckBox* m_releaseIndexes;
    QCheckBox* m_emptyTable;
    QCheckBox* m_searchPrivate;
    QCheckBox* m_searchPlants;
    QCheckBox* m_popup;
    QCheckBox* m_dialEnable;
    QSpinBox* m_maxQuerySize;
    QPushButton* m_helpButton;
    QPushButton* m_callJournalButton;
    QSpinBox* m_callJournalDays;
    QLabel* m_versionLabel;
    QLabel* m_buildLabel;
    QLineEdit* m_directory;
};
