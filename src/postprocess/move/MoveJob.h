#pragma once
#include "db/Database.h"
#include "platform/SingleWindow.h"
#include "platform/Window.h"

#include <QRect>
#include <QString>

#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

// The Move Job Manager: the user's move jobs, each a folder and a list of
// queued files, which it hands to a Mover window once all of the job's
// files are in the Downloads folder.
class MoveJob : public platform::Window, public platform::SingleWindow<MoveJob> {
    Q_OBJECT
public:
    MoveJob();
    ~MoveJob() override;

    // Columns: name, state, and the hidden MoveJob row ID.
    QTreeWidget* JobList;
    // Columns: file name and the hidden MoveJobFiles row ID.
    QTreeWidget* FilesList;
    QLineEdit* efName;
    QPlainTextEdit* efFolder;
    QPushButton* pbSelectDownloads;
    QPushButton* pbMakeNew;
    QPushButton* pbDelete;
    QPushButton* pbCancel;
    QPushButton* pbSaveChanges;
    QPushButton* pbCopyFiles;
    QPushButton* pbDeleteFiles;
    QPushButton* pbHelp;
    QLabel* StaticText2;
    QLabel* Label1;
    QLabel* StaticText1;
    QLabel* StaticText3;
    QTimer* tCheck;

    db::Database db;
    bool DoneLoading = false;
    bool TextLoading = false;
    bool Disabled = false;

    // The start check: every waiting job whose files are all in the
    // Downloads folder starts in a Mover window of its own. Throws when the
    // job files cannot be read or no Downloads folder is set.
    void CheckFiles();
    void tCheck_Action();

    void SaveSize();
    void DisableScreen();
    void EnableScreen();
    void AdjustForMac();

    // Editing.
    void JobList_Change();
    void efName_TextChange();
    void efFolder_TextChange();
    void pbSelectDownloads_Action();
    void pbMakeNew_Action();
    void pbDelete_Action();
    void pbCancel_Action();
    void pbSaveChanges_Action();
    void pbCopyFiles_Action();
    void pbDeleteFiles_Action();
    void pbHelp_Action();
    void LoadRecord();
    void SelectFolder();
    void LoadFiles(qint64 jobID);

    // The contextual menu: Cut, Copy and Paste, acted on by the two fields.
    bool ConstructContextualMenu(QMenu* menu, int x, int y);
    bool efName_ContextualMenuAction(const QString& item);
    bool efFolder_ContextualMenuAction(const QString& item);

    // The hidden ID of a row of either list.
    static QString rowID(const QTreeWidgetItem* row);
    // The selected job row's index, -1 when none.
    int jobListIndex() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void bodyResized(const QSize& size) override;

private:
    struct Placed {
        QWidget* w;
        QRect form;
        bool left, top, right, bottom;
    };
    void Event_Open();
    void Event_Close();
    void layoutControls();
    Placed& placed(QWidget* w);
    void addJobRow(const QString& name, const QString& state, const QString& id);

    std::vector<Placed> placed_;
    bool closed_ = false;
};
