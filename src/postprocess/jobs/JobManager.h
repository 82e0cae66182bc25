#pragma once
#include "db/Database.h"
#include "platform/Window.h"
#include "postprocess/jobs/JobLists.h"
#include "platform/DropControls.h"

#include <QString>
#include <QStringList>

#include <atomic>

class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class ToolRunWindow;
namespace Unfinished {
struct Run;
}

namespace jobs {

// A run cut short that a job manager started is taken up by its job list,
// which the start has set back to "Waiting", while the list still keeps the
// job; then the record must not take it up too. True when the job list
// takes the run up (the record stays, for the copies it noted, until the
// job's next run reaches its verdict). A job that has reached its end
// already takes nothing up: its record goes. A job that is gone leaves the
// run to the record (false).
bool JobListTakesUp(const Unfinished::Run& run);

// What tells the PAR and the RAR job manager apart.
struct ManagerForm {
    // Where the form puts what differs between the two managers.
    struct Layout {
        int jobListTop;
        int jobButtonsTop;
        int filesListTop;
        int buttonHeight;
        int label1Width;
        int label2Top;
    };
    // The names follow the kind ("Par"): the title "Par Job Manager", the
    // tables "ParJob", "ParJobFiles" (column "ParJobID") and
    // "Settings_ParJob", the help page "help/parjob.html".
    ManagerForm(const QString& kind, const Layout& layout, std::atomic<bool>* openFlag, RunTies* ties);

    QString title;          // window title
    QString kind;           // "Par" or "Rar", as the messages name a job
    QString jobTable;       // one row per job
    QString filesTable;     // one row per further file of a job
    QString jobColumn;      // the files table's column of the job's ID
    QString settingsTable;  // the window's geometry
    QString helpPage;       // below the home page
    Layout layout;
    std::atomic<bool>* openFlag;
    // Which job each run window was started for; outlives the window.
    RunTies* ties;
};

// The frame both job managers share: a list of jobs (the file each job was
// made from, its state, and its hidden ID) over the list of the selected
// job's further files; buttons that make and delete jobs and add and
// remove their files from the queue's selection; and the check that
// starts a waiting job once all of its files are in the Downloads folder.
// The window keeps one database connection for its life.
class JobManager : public platform::Window {
    Q_OBJECT
public:
    ~JobManager() override;

    db::Database db;
    bool DoneLoading = false;

    QTreeWidget* JobList;    // name, state, hidden job ID
    QTreeWidget* FilesList;  // name, hidden files-table row ID
    QPushButton* pbCopyFiles;
    QPushButton* pbDeleteFiles;
    QPushButton* pbHelp;
    QLabel* StaticText1;
    QLabel* StaticText2;
    QTimer* tCheck;

    void JobList_Change();
    void pbCopyFiles_Action();
    void pbDeleteFiles_Action();
    void pbHelp_Action();
    void tCheck_Action();
    void LoadFiles(qint64 jobID);
    // Starts the uppermost waiting job whose own file and further files
    // are all in the Downloads folder; at most one per call.
    void CheckFiles();
    void DisableScreen();
    void EnableScreen();
    void SaveSize();
    void AdjustForMac();

protected:
    explicit JobManager(const ManagerForm& form);

    // Opening; the derived window calls it once it is complete, since the
    // first check may start a run.
    void Event_Open();
    void Event_Close();

    // Make a job of the queue's selected file, and delete the selected job.
    void copyJob();
    void deleteJob();

    // The run of a ready job, given its own file and its further files
    // (paths in the Downloads folder) and the job ("ParJob 12"). Returns the
    // window that runs it.
    virtual QObject* startRun(const QString& ownFile, const QStringList& furtherFiles, const QString& job) = 0;
    // Starts a job's run in the tool window given, as a job's run goes:
    // the Downloads folder is opened at its end, and it never removes any
    // file (DoDelete stays false). The run is noted as the job's, so that
    // a run cut short is taken up by the job list alone.
    static QObject* startToolRun(ToolRunWindow* window, const QString& ownFile, const QString& job);
    // A run window's verdict; reporter null when the window is not known.
    void takeResult(const QString& state, const QObject* reporter);

    QPushButton* pbCopyJob;
    QPushButton* pbDeleteJob;

    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void bodyResized(const QSize& size) override;

private:
    QString place(const QString& what) const;
    QTreeWidgetItem* addJobRow(const QString& name, const QString& state, const QString& id);
    // Stores a job's state; false (and nothing changed) when it could not.
    bool storeState(const QString& id, const QString& state);
    // The queue's selected rows as (name, NZBFiles ID text), after the
    // tests that the make-job and add-files buttons share; false after a
    // refusal.
    bool queueSelection(QList<QPair<QString, QString>>& selected);
    // Whether a queued file already belongs to a job of this manager, in
    // the tables given; nothing when the tables could not be read.
    std::optional<bool> alreadyInJobs(const QString& nzbFileID, bool filesToo);
    void showWriteFailure();

    ManagerForm form_;
    platform::EdgeLocks locks_;
    QString lastAddedID_;  // the job row last added to JobList
    bool opened_ = false;
    bool closed_ = false;
};

}  // namespace jobs
