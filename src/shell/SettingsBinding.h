#pragma once

#include "ShellSettings.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <array>
#include <memory>

class CallJournal;
class DirectoryPage;
class IniFile;
class QCheckBox;
class QWidget;
class SettingsPage;
class SynchronousSearch;

// The settings file and the controls it is kept in: the window placement and the grid
// layouts, the options and match types of the pages and the settings page, the "Synch Search"
// box and the call journal's days. The main window restores and loads at its first showing
// and saves at its close; a refused write is shown in an error box.
class SettingsBinding : public QObject {
    Q_OBJECT
public:
    // What the settings are bound to; all of it outlives the binding.
    struct Controls {
        QWidget* window = nullptr;             // also the binding's parent and the error box's
        std::array<DirectoryPage*, 2> pages{}; // Private, Plants
        SettingsPage* settingsPage = nullptr;
        SynchronousSearch* synchronousSearch = nullptr;
        CallJournal* callJournal = nullptr;
    };

    SettingsBinding(const QString& fileName, const Controls& controls);
    ~SettingsBinding() override;

    const QString& fileName() const { return m_fileName; }
    // The settings file, opened at its first use.
    IniFile& file();
    // True once the options are in the controls; until then a close writes only the
    // placement, so that a window closed early does not overwrite the options with defaults.
    bool isLoaded() const { return m_loaded; }

    // Before the first showing: the stored window rectangle and the grids' column layouts.
    void restorePlacement();
    // The options and match types into the controls; a key the file lacks keeps the
    // control's value. Old calls of the journal go by the stored days.
    void load();
    // After the saved sort orders are applied: the stored "Synch Search".
    void applySynchSearch();
    // At close: the placement, and the options once loaded. False when a write was refused
    // (shown in a box; the file on the disk stays as it was).
    bool save();

private:
    void fitRestoredOuterRect();
    bool savePlacement();
    bool saveOptions();
    // What the controls hold now, in the file's terms.
    ShellSettings::Settings fromControls() const;
    bool report(const IniSaveResult& result);

    QString m_fileName;
    Controls m_controls;
    std::array<QCheckBox*, ShellSettings::CheckOptionCount> m_checkBoxes{};
    std::unique_ptr<IniFile> m_file;
    bool m_loaded = false;
    bool m_pendingSynchSearch = false;
    QRect m_restoredOuterRect; // the stored outer rectangle, null when none was restored
};
