#pragma once
#include "db/Database.h"
#include "platform/DropControls.h"
#include "platform/SingleWindow.h"
#include "platform/ToolOutput.h"
#include "platform/Window.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
namespace platform {
class ToolRunner;
}

// The PAR window: verifies and repairs a set of files with the par2 tool,
// which writes its report into "unPar.txt" in the application's folder; the
// window polls that file and follows par2 through its phases. One run of
// par2 goes at a time across all PAR windows (Code::ParJobRunning).
//
// The menu, the Welcome window and opened documents use the single window
// (instance()); the queue and the Par Job Manager make a window of their own
// for each run (newWindow()), set the run's properties and call
// StartProcess().
class Par : public platform::Window, public platform::SingleWindow<Par> {
    Q_OBJECT
public:
    Par();
    ~Par() override;

    // A further window for one run, deleted when it is closed, shown.
    static Par* newWindow();

    // Set by the caller before StartProcess().
    QString fInput;   // the PAR2 file (index, recovery volume or PAR1 file)
    QString fRAR;     // the first RAR volume to extract after a good verdict
    int FixPath = 0;  // 1 or 2: the command names fInput; anything else: ''
    bool DoDelete = false;
    bool OpenDownloadsFolder = false;

    // Run state.
    QString fOutput;
    platform::ToolRunner* sh = nullptr;
    QStringList Lines;
    qint64 LinesIndex = 0;
    QString ParseMode;
    qint64 FilePointer = 0;
    qint64 FileLength = 0;
    bool FileGrew = false;
    QDateTime Deadline;
    int Attempts = 0;
    bool TimerCallDone = false;
    int tDeleteCount = 0;
    double StartTick = 0;
    QStringList Done;       // PAR2 files par2 loaded
    QStringList DotOne;     // targets par2 listed; a repaired one leaves name + ".1"
    QStringList Ancillary;  // targets that are .nzb, .sfv, .nfo or .srr files
    db::Database db;

    // What the clean-up removes: the input and the names of the one run
    // whose good verdict started it, taken at that verdict. A file given to
    // the window afterwards, and the names of its earlier runs, are no part
    // of it.
    struct RunFiles {
        QString input;
        QStringList done, dotOne, ancillary;
    };
    RunFiles CleanUp;

    // Controls and timers.
    QPushButton* pbHelp;
    QPushButton* pbStart;
    platform::FileDropButton* pbSelectFile;
    QTreeWidget* List;
    QLabel* stStatus;
    QProgressBar* Bar;
    QLabel* stTime;
    QTimer* tPar;
    QTimer* tWait;
    QTimer* tDeleteOutput;
    QTimer* tDeleteFiles;
    // While a closed window's run goes on: deletes the window once it is
    // over.
    QTimer* tLinger;

    // The file dialog of the Select button; empty when cancelled.
    std::function<QString()> ChooseFile;

    void Event_Open();
    void AdjustForMac();
    void SaveSize();

    void StartProcess();
    void OpenDocumentEvent(const QString& path);
    void CallPar2Exe();
    void LoadLines();
    void ParsePar2();
    void UpdateTime(double percent);
    void DeleteTheFile(const QString& file);
    void DeleteParsWhenDone();

    void tPar_Action();
    void tWait_Action();
    void tDeleteOutput_Action();
    void tDeleteFiles_Action();
    void pbStart_Action();
    void pbSelectFile_Action();
    void pbSelectFile_DropObject(const QStringList& files);
    void pbHelp_Action();

    // The colour of a row's text: red when par2 reported its file missing
    // or damaged.
    QColor CellTextColour(int row) const;

protected:
    void bodyResized(const QSize& size) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void startWith(const QString& file, int fixPath);
    // A run is waiting, clearing the old output, being followed, or its
    // tool still runs.
    bool runGoing() const;
    void tLinger_Action();
    void handleLine(const QString& line);
    void lookForVerdict();
    void finishRun(const QString& verdict, bool good);
    void endWithoutVerdict();
    void releaseGate();
    void setStatus(const QString& text);
    void addRow(const QString& name, const QString& status);
    QString inDownloads(const QString& name) const;
    bool startsCleanUp() const;
    bool inDownloadsFolder(const QString& file) const;
    int contentExtra() const;

    platform::EdgeLocks locks_;
    bool opened_ = false;
    // The input of the run under way and where its names begin in Done,
    // DotOne and Ancillary; taken when the run starts.
    QString runInput_;
    qsizetype runDone_ = 0, runDotOne_ = 0, runAncillary_ = 0;
    // Closed while a run went on; deleted once it is over.
    bool closedInRun_ = false;
    bool deleteWhenOver_ = false;
    // par2's output cut into lines; holds a line whose end is not written yet.
    platform::OutputLines lineCutter_;
};
