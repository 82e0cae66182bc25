/*
 * Declares the settings window: the control pointers the constructor fills in, the handlers behind
 * them, and the database connection they share. Most handlers only forward to SelectFolder,
 * SaveRecord or LoadRecord, or open a manual page. DoneLoading gates recordChanged, so edits
 * enable Save and Cancel only after LoadRecord has finished.
 */
#pragma once
#include "db/Database.h"
#include "platform/SingleWindow.h"
#include "platform/Window.h"

class EditFieldMenu;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

// The editor of the settings row: folders, server error limits, the
// folder-totals notice, the delete policy and the debug switch.
class Settings : public platform::Window, public platform::SingleWindow<Settings> {
    Q_OBJECT
public:
    // Builds every control and ends by opening the database and loading the row, so a new window
    // shows the stored settings.
    Settings();

    void SelectFolder(const QString& which);
    void SaveRecord();
    void LoadRecord();
    void AdjustForMac();

    void Event_Open();
    void pbSave_Action() { SaveRecord(); }
    // Cancel reloads the stored row, which drops any unsaved edits.
    void pbCancel_Action() { LoadRecord(); }
    void pbSelectParts_Action() { SelectFolder(QStringLiteral("Parts")); }
    void pbSelectDownloads_Action() { SelectFolder(QStringLiteral("Downloads")); }
    void pbGoManualFolders_Action();
    void pbGoManualErrorHandling_Action();
    void pbGoManualFolderTotals_Action();
    void pbGoManualDelete_Action();
    void pbGoManualDebugMode_Action();

    // Each control pointer stays null until the constructor creates it; the tab widget and its
    // pages own the controls.
    QTabWidget* TabPanel1 = nullptr;
    // Folders
    QLabel* StaticText3 = nullptr;
    QPushButton* pbSelectParts = nullptr;
    QPlainTextEdit* efPartsFolder = nullptr;
    QLabel* StaticText4 = nullptr;
    QPushButton* pbSelectDownloads = nullptr;
    QPlainTextEdit* efDownloadsFolder = nullptr;
    QPushButton* pbGoManualFolders = nullptr;
    // Error Handling
    QLabel* StaticText1 = nullptr;
    QLineEdit* efErrorCount = nullptr;
    QLabel* StaticText2 = nullptr;
    QLineEdit* efErrorMinutes = nullptr;
    QPushButton* pbGoManualErrorHandling = nullptr;
    // Misc
    QCheckBox* boxFolderTotals = nullptr;
    QPushButton* pbGoManualFolderTotals = nullptr;
    QFrame* Line1 = nullptr;
    QLabel* Label1 = nullptr;
    QRadioButton* rbFileNo = nullptr;
    QRadioButton* rbFileTrash = nullptr;
    QRadioButton* rbFileBlowAway = nullptr;
    QPushButton* pbGoManualDelete = nullptr;
    // Advanced
    QCheckBox* boxDebug = nullptr;
    QPushButton* pbGoManualDebugMode = nullptr;
    // Below the tabs
    QPushButton* pbCancel = nullptr;
    QPushButton* pbSave = nullptr;

    EditFieldMenu* contextMenu = nullptr;
    // False while LoadRecord fills the controls; until it is true, recordChanged leaves Save and
    // Cancel alone.
    bool DoneLoading = false;
    // Opened by Event_Open on the global database file, and held by this window for all its reads
    // and writes.
    db::Database db;

protected:
    void Event_Activate() override;
    void Event_Deactivate() override;

private:
    // Any edit of a tracked control, once the load has finished.
    void recordChanged();
    void setPolicyButtons(const QString& policy);

    // Owned by the window, it groups the three delete-policy buttons.
    QButtonGroup* deleteGroup_ = nullptr;
};
