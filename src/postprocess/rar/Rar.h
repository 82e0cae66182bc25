#pragma once
#include "platform/SingleWindow.h"
#include "postprocess/ToolRunWindow.h"
#include "postprocess/Unfinished.h"
#include "postprocess/rar/Placement.h"

#include <QSet>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>

// The RAR window: extracts an archive with the unrar tool into the folder
// "Extracted_Files" beside it. unrar writes into a hidden staging folder
// beside that folder, where no entry of an archive can land (a folder of that
// name the program did not make is never cleared, and the run does not start
// then); the files are
// moved into "Extracted_Files" only once unrar has written them whole, and a
// file already there under the same name is kept under a free numbered name
// instead of being overwritten. A file that cannot be moved in stays in the
// staging folder, and the run says so and counts as a problem. unrar writes
// its report into "unRar.txt" in the application's folder; the window polls that file, lists the volumes
// unrar opens and the files it extracts, and reads the result from the last
// line. One run of unrar goes at a time across all RAR windows
// (Code::RarJobRunning).
//
// The menu, the Welcome window and opened documents use the single window
// (instance()); the queue, the PAR window and the Rar Job Manager make a
// window of their own for each run (newWindow()), set the run's properties
// and call StartProcess().
class Rar : public ToolRunWindow, public platform::SingleWindow<Rar> {
    Q_OBJECT
public:
    Rar();
    ~Rar() override;

    // A further window for one run, deleted when it is closed, shown.
    static Rar* newWindow();

    // Takes up an extraction that was on record as cut short.
    static void Resume(const Unfinished::Run& run);
    // The extraction a good repair hands over, after fInput and DoDelete
    // and before StartProcess(): the run is recorded at once in place of
    // the repair's record (that id), so that one of them is always on
    // record. Should that write fail, the repair's record stands for the
    // extraction until the launch records it.
    void TakeOver(qint64 record);
    // Where unrar writes the files of an archive until they are whole: a
    // folder inside the hidden staging folder beside "Extracted_Files".
    static QString stagingFolder(const QString& archive);

    // Set by the caller before StartProcess(): fInput, the archive, normally
    // its first volume; FixPath 1: the path from the file's name, 2: from
    // its display name; DoDelete: the volumes may be removed after "All OK".

    // Run state; Done: the names of the volumes unrar opened.
    QString Delimiter;
    QString RarComment;

    QTreeWidget* List2;  // the extracted files; List: the volumes
    QTimer* tRar;        // the poll timer

    void Event_Open();
    void AdjustForMac();
    void SaveSize() override;

    void CallUnRarMac();
    void ParseRar() { parseOutput(); }
    void DeleteRarsWhenDone();

    void tRar_Action() { poll_Action(); }
    void tDeleteFiles_Action() override;

protected:
    void clearForRun() override;
    void resetForRun() override;
    void launchTool() override { CallUnRarMac(); }
    void handleLine(const QString& line) override;
    void lookForEnd() override;
    void endWithoutResult() override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Records the run on that archive in place of the record the window
    // holds; the held one stays when the write fails.
    void recordRun(const QString& archive);
    // The run's record goes (a verdict, or a run given up), unless another
    // window still holds it: a hand-over that joined it and waits for its
    // turn, or the run under way that the hand-over joined.
    void dropRecord();
    enum class Outcome { Success, Damaged, NothingExtracted };
    // The verdict is in: the files go in, then the run ends.
    void finishRun(Outcome outcome);
    void endRun(Outcome outcome, const std::vector<Placement::Twin>& twins);
    // Moves what unrar wrote whole into "Extracted_Files" and clears the
    // staging folder; false when something had to stay there.
    bool placeExtracted(Outcome outcome, const std::vector<Placement::Twin>& twins);
    Placement::Keep keepFor(Outcome outcome) const;
    // Files that meet a file of the same size in "Extracted_Files" are
    // compared on a worker thread; the poll looks for its end.
    struct Comparison;
    void lookForComparison();
    bool settlingVerdict() const override { return comparison_ != nullptr; }
    void stopComparison();
    // A path from unrar's report, relative to the staging folder; empty
    // when it points elsewhere.
    QString stagedPath(const QString& path) const;

    QSet<QString> extractedNames_;  // List2's names, case-folded
    // The files unrar reported whole, relative to the staging folder, and
    // the one it is working on.
    QSet<QString> wholeFiles_;
    QString currentFile_;
    // The run's record while it has no verdict, or the record it takes over.
    qint64 unfinishedId_ = 0;
    std::shared_ptr<Comparison> comparison_;
    std::thread comparer_;
};
