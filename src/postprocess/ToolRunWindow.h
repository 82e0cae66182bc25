#pragma once
#include "db/Database.h"
#include "platform/DropControls.h"
#include "platform/ToolOutput.h"
#include "platform/Window.h"

#include <QDateTime>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <mutex>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;
class ToolProblem;
namespace platform {
class ToolRunner;
}

// A window that runs an external tool on one file and follows it through
// the report the tool writes into an output file in the application's
// folder. One run of a tool goes at a time across all windows of that tool
// (the gate); a later run waits for it. The window clears the previous
// output, starts the tool, polls the file a piece at a time, starts a tool
// that stays silent again, and ends a run whose output falls silent, and
// its tool with it. A run outlives its window: a window closed during a run
// stays hidden until the run is over, but a tool that has written nothing by
// its deadline is ended then instead of being started again. A window
// closed while it only waits for its turn gives the wait up and goes.
//
// What the tool is, how its lines read and what its verdicts lead to belong
// to the window derived from this one.
class ToolRunWindow : public platform::Window {
    Q_OBJECT
public:
    // One run at a time of one tool, across all its windows.
    struct Gate {
        bool& running;  // the Code flag, under lock
        std::mutex& lock;
        ToolRunWindow* holder = nullptr;  // the window whose admitted run holds it
    };
    struct Tool {
        // "Par": the prefix of log places and of the poll timer's name
        // ("tPar"), the waiting text, the output file ("unPar.txt") and the
        // help page ("help/par.html").
        QString window;
        QString toolName;      // as the restart text names the tool
        const QString* app;    // where the tool is installed
        QString missingLog;    // logged before the path when the tool is missing
        QString progressText;  // the status once the tool writes
        Gate* gate;
        ToolProblem* (*notice)();  // the notice shown when the tool is missing
        // A file given while this window's own launch is still to come is
        // taken by that launch instead of waiting for a run of its own.
        bool launchTakesNewFile = false;
        // The bar moves on a growing file only until the first line is in.
        bool guessOnlyBeforeLines = false;
    };

    ToolRunWindow(const Tool& tool, const QSize& form);
    ~ToolRunWindow() override;

    // Set by the caller before StartProcess().
    QString fInput;
    int FixPath = 0;
    bool DoDelete = false;
    bool OpenDownloadsFolder = false;
    // The job of a job manager the run is for ("ParJob 12"); empty for any
    // other run. Noted with the run's record.
    QString Job;

    // Run state.
    QString fOutput;
    platform::ToolRunner* sh = nullptr;
    QStringList Lines;
    qint64 LinesIndex = -1;
    QString ParseMode;
    QStringList Done;
    qint64 FilePointer = 0;
    qint64 FileLength = 0;
    bool FileGrew = false;
    QDateTime Deadline;
    int Attempts = 0;
    bool TimerCallDone = false;
    int tDeleteCount = 0;
    db::Database db;

    // Controls and timers.
    QPushButton* pbHelp;
    QPushButton* pbStart;
    platform::FileDropButton* pbSelectFile;
    QTreeWidget* List = nullptr;
    QProgressBar* Bar;
    QLabel* stStatus;
    QTimer* tWait;
    QTimer* tDeleteOutput;
    QTimer* tDeleteFiles;
    // While a closed window's run goes on: deletes the window once it is
    // over.
    QTimer* tLinger;

    // The file dialog of the Select button; empty when cancelled.
    std::function<QString()> ChooseFile;

    virtual void SaveSize() = 0;
    void StartProcess();
    void OpenDocumentEvent(const QString& path);
    void LoadLines();
    void DeleteTheFile(const QString& file);
    // The delete policy applied to one file whose removal was allowed:
    // moved to the Trash, deleted, or left.
    static void ApplyDeletePolicy(const QString& file);

    void tWait_Action();
    void tDeleteOutput_Action();
    virtual void tDeleteFiles_Action() = 0;
    void pbStart_Action();
    void pbSelectFile_Action();
    void pbSelectFile_DropObject(const QStringList& files);
    void pbHelp_Action();

    // The file of the run under way (or last run): fInput as it was at the
    // launch. A file given to the window during a run waits for its own run
    // and does not change what this one works on.
    const QString& runInput() const { return runInput_; }
    // A run is under way (see runGoing()), or the window waits for the
    // gate to start one on fInput.
    bool runUnderWay() const { return runGoing(); }
    bool waitingForTurn() const;

protected:
    // A further window for one run, deleted when it is closed, shown.
    template <class W>
    static W* newRunWindow()
    {
        auto* w = new W();
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        return w;
    }

    // The poll timer and its action.
    QTimer* poll;
    void poll_Action();
    // Reads what the tool has added, moves the bar and hands each new line
    // to handleLine(), then looks for the end of the run.
    void parseOutput();

    // What differs from tool to tool.
    virtual void clearForRun() = 0;      // the gate is taken: clear the form
    virtual void resetForRun() = 0;      // the old output is gone: a fresh run
    virtual void launchTool() = 0;       // start the tool on runInput()
    virtual void handleLine(const QString& line) = 0;
    virtual void lookForEnd() = 0;
    virtual void endWithoutResult() = 0;  // the output fell silent
    virtual void fileGiven() {}           // the user gave the window a file
    // The tool has given its verdict and the window still acts on it (reads
    // or moves the run's files); the gate is not to be taken from it then.
    virtual bool settlingVerdict() const { return false; }

    // Geometry of the form kept in the table "Settings_<window>": the stored
    // place corrected at the top left and to the minimum size; the stored
    // column widths in *cols when asked.
    void restoreGeometry(QString* cols = nullptr);
    void saveGeometry(const QString& extraColumn = QString(), const QVariant& extraValue = QVariant());
    // Locks the buttons, the bar and the status to their edges, where the
    // derived window has put them.
    void lockSharedControls();
    // The buttons in the system's font, the default ones in bold.
    void buttonFonts();
    void releaseGate();
    // The run is over without a verdict: a tool still going is asked to
    // end and killed if it does not; once it has ended nothing holds the
    // output file and the gate goes.
    void endToolThenReleaseGate();
    static bool inDownloadsFolder(const QString& file);
    static QString inDownloads(const QString& name);
    QString outputPath() const;

    void bodyResized(const QSize& size) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    platform::EdgeLocks locks_;
    // Set once the window has read its geometry: only then is it saved.
    bool opened_ = false;
    QString runInput_;
    // Closed while a run went on; deleted once it is over.
    bool closedInRun_ = false;
    // The user closed the window during its run: a run that ends there
    // without a verdict ends quietly, with no folder opened and no beep.
    bool closedByUser() const { return closedInRun_ && !isVisible(); }
    // The tool's output cut into lines; holds a line whose end is not
    // written yet.
    platform::OutputLines lineCutter_;

private:
    void startWith(const QString& file, int fixPath);
    // A run is clearing the old output or being followed, or its tool
    // still runs or is being ended. A wait for the gate is no run yet.
    bool runGoing() const;
    void tLinger_Action();
    void tEndTool_Action();
    // The tool of a run over without a verdict is being ended.
    bool endingTool() const;
    void guessProgress();
    // Launches the tool, its run noted as the job's when it is one.
    void launch();
    int contentExtra() const;

    Tool tool_;
    // Ticks while the tool of a run over without a verdict is being ended;
    // it is killed once the time given to it to end has passed.
    QTimer* tEndTool_;
    std::int64_t killToolAt_ = 0;  // in clock ticks
    QString outputName_;
    bool deleteWhenOver_ = false;
};

namespace toolrun {
bool same(const QString& a, const QString& b);
bool begins(const QString& line, const QString& start);
// Mid(s, start, n) with positions from 1.
QString mid(const QString& s, qint64 start, qint64 n);
// A name from a tool's report that may be looked up inside a folder: never
// the folder itself, its parent or anything below it.
bool plainName(const QString& name);
QString fileName(const QString& path);
}  // namespace toolrun
