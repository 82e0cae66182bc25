#pragma once
#include "db/Database.h"
#include "platform/SingleWindow.h"

#include <QPushButton>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class NZBParse;
class QProgressBar;
class QTimer;
class QTreeWidget;
class Task;

// A push button that takes files and folders dropped on it.
class DropButton : public QPushButton {
    Q_OBJECT
public:
    DropButton(const QString& caption, QWidget* parent);
    std::function<void(const QStringList& paths)> onDrop;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// Gathers NZB files and imports them into the queue on a worker thread.
class ImportNZB : public QWidget, public platform::SingleWindow<ImportNZB> {
    Q_OBJECT
public:
    ImportNZB();
    ~ImportNZB() override;

    // The list: true when a row's path equals this one, case ignored.
    bool FileAlreadyPresent(const QString& path) const;
    // True when table NZB holds the name, cleaned as the import stores it.
    bool FileAlreadyImported(const QString& name);
    // Lists the file and starts the import at once.
    void ImportOne(const QString& path);
    void DisableScreen();
    void AdjustForMac();

    void list_KeyDown(int key);
    void pbImportFile_DropObject(const QStringList& paths);
    void pbImportFile_Action();
    void pbImportFolder_DropObject(const QStringList& paths);
    void pbImportFolder_Action();
    void pbClear_Action();
    void pbClearAll_Action();
    void pbHelp_Action();
    void pbStart_Action();
    void tGUI_Action();
    void taskGUI_UpdateUI(const QVariantMap& arguments);
    void Event_Deactivate();
    void Event_Activate();
    void Event_Open();

    // The choosers of Import File and Import Folder; an empty answer means
    // the user cancelled. Tests replace them.
    static inline std::function<QString()> ChooseFile;
    static inline std::function<QString()> ChooseFolder;

    // Whether a run of this window has started (it closes when it ends).
    bool running() const { return started_; }
    // Files handed over during a run that wait for a run of their own.
    static bool hasWaitingFiles() { return !s_deferred.isEmpty(); }
    // The quit: the run under way is let finish, and the files that waited
    // for it are imported after it, before the program ends.
    void finishForQuit();

    QTreeWidget* list;
    DropButton* pbImportFile;
    DropButton* pbImportFolder;
    QPushButton* pbClear;
    QPushButton* pbClearAll;
    QPushButton* pbHelp;
    QPushButton* pbStart;
    QProgressBar* Bar2;
    QProgressBar* Bar;
    QTimer* tGUI;
    Task* taskGUI;

    db::Database db;
    QStringList ListOfFiles;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Placed {
        QWidget* w;
        QRect form;  // in the window as first laid out (640 by 322)
        bool left, top, right, bottom;
    };
    void addRow(const QString& path);
    // The name test, then the list and database checks; true when listed.
    enum class Check { Added, NotNzb, InList, Imported };
    Check checkCandidate(const QString& path);
    void addFolder(const QString& folder, int& skipped);
    void skipSummary(int skipped);
    void layoutControls();
    void setBarMaximum(QProgressBar* bar, qint64 maximum);
    void setBarValue(QProgressBar* bar, qint64 value);
    void endRun();

    std::vector<Placed> placed_;
    std::shared_ptr<NZBParse> parse_;
    bool started_ = false;    // Start handed the list to the worker
    bool following_ = false;  // the worker's disable request was carried out
    // Files handed to ImportOne while a run was under way; imported by the
    // next window once this one has gone.
    static inline QStringList s_deferred;
};
