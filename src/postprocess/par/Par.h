#pragma once
#include "platform/SingleWindow.h"
#include "postprocess/ToolRunWindow.h"
#include "postprocess/Unfinished.h"

#include <QByteArray>
#include <QStringList>


class QTreeWidgetItem;

// The PAR window: verifies and repairs a set of files with the par2 tool,
// which writes its report into "unPar.txt" in the application's folder; the
// window polls that file and follows par2 through its phases. One run of
// par2 goes at a time across all PAR windows (Code::ParJobRunning).
//
// The menu, the Welcome window and opened documents use the single window
// (instance()); the queue and the Par Job Manager make a window of their own
// for each run (newWindow()), set the run's properties and call
// StartProcess().
class Par : public ToolRunWindow, public platform::SingleWindow<Par> {
    Q_OBJECT
public:
    Par();

    // A further window for one run, deleted when it is closed, shown.
    static Par* newWindow();

    // Takes up a repair that was on record as cut short.
    static void Resume(const Unfinished::Run& run);
    // A PAR window that took up a cut repair of the set of this PAR2 file
    // has its run going, or waiting for its turn.
    static bool ResumedRunOf(const QString& par2File);

    // Set by the caller before StartProcess(), besides fInput, DoDelete and
    // OpenDownloadsFolder. FixPath 1 or 2: the command names fInput;
    // anything else: ''.
    QString fRAR;  // the first RAR volume to extract after a good verdict

    // Run state.
    double StartTick = 0;
    QStringList DotOne;     // targets par2 listed; a repaired one leaves name + ".1"
    QStringList Ancillary;  // targets that are .nzb, .sfv, .nfo or .srr files
    // Done: the PAR2 files par2 loaded.

    // What the clean-up removes: the input and the names of the one run
    // whose good verdict started it, taken at that verdict. A file given to
    // the window afterwards, and the names of its earlier runs, are no part
    // of it.
    struct RunFiles {
        QString input;
        QStringList done, dotOne, ancillary;
        // Of the copies "name.2" and up, the ones the clean-up may take:
        // those that did not stand there before the first run on record.
        QStringList copies;
    };
    RunFiles CleanUp;

    QLabel* stTime;
    QTimer* tPar;  // the poll timer

    void Event_Open();
    void AdjustForMac();
    void SaveSize() override;

    void CallPar2Exe();
    void ParsePar2() { parseOutput(); }
    void UpdateTime(double percent);
    void DeleteParsWhenDone();

    void tPar_Action() { poll_Action(); }
    void tDeleteFiles_Action() override;

    // The colour of a row's text: red when par2 reported its file missing
    // or damaged.
    QColor CellTextColour(int row) const;

protected:
    void clearForRun() override;
    void resetForRun() override;
    void launchTool() override { CallPar2Exe(); }
    void handleLine(const QString& line) override;
    void lookForEnd() override;
    void endWithoutResult() override;
    void fileGiven() override { fRAR.clear(); }
    void closeEvent(QCloseEvent* event) override;

private:
    void finishRun(const QString& verdict, bool good);
    void setStatus(const QString& text);
    void addRow(const QString& name, const QString& status);
    bool startsCleanUp() const;

    // par2's command: the repair of the input, and the copies an earlier
    // repair left of the set's damaged files beside it, whose blocks par2
    // finds nowhere else.
    QStringList par2Arguments(const QString& input) const;
    // The run is on record as unfinished until its verdict.
    void recordRun();
    void dropRecord();
    // The copies "name.2" and up of the run's targets that no run on record
    // found standing: made by this run or the cut runs it took up.
    QStringList runCopies() const;

    // Where the run's names begin in Done, DotOne and Ancillary; taken when
    // the run starts.
    qsizetype runDone_ = 0, runDotOne_ = 0, runAncillary_ = 0;
    qint64 unfinished_ = 0;  // the run's record
    qint64 resumed_ = 0;     // the record of the cut run this window takes up
};
