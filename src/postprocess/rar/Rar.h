#pragma once
#include "platform/SingleWindow.h"
#include "postprocess/ToolRunWindow.h"
#include "postprocess/Unfinished.h"

#include <QSet>
#include <QStringList>

// The RAR window: extracts an archive with the unrar tool into the folder
// "Extracted_Files" beside it. unrar writes its report into "unRar.txt" in
// the application's folder; the window polls that file, lists the volumes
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

    // A further window for one run, deleted when it is closed, shown.
    static Rar* newWindow();

    // Takes up an extraction that was on record as cut short.
    static void Resume(const Unfinished::Run& run);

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

private:
    enum class Outcome { Success, Damaged, NothingExtracted };
    void finishRun(Outcome outcome);

    QSet<QString> extractedNames_;  // List2's names, case-folded
};
