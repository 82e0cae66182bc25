#pragma once
#include "db/Database.h"
#include "platform/DropControls.h"
#include "platform/SingleWindow.h"
#include "platform/ToolOutput.h"
#include "platform/Window.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;
namespace platform {
class ToolRunner;
}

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
class Rar : public platform::Window, public platform::SingleWindow<Rar> {
    Q_OBJECT
public:
    Rar();
    ~Rar() override;

    // A further window for one run, deleted when it is closed, shown.
    static Rar* newWindow();

    // Set by the caller before StartProcess().
    QString fInput;   // the archive, normally its first volume
    int FixPath = 0;  // 1: the path from the file's name, 2: from its display name
    bool DoDelete = false;  // the volumes may be removed after "All OK"
    bool OpenDownloadsFolder = false;

    // Run state.
    QString fOutput;
    platform::ToolRunner* sh = nullptr;
    QStringList Lines;
    qint64 LinesIndex = -1;
    QString ParseMode;
    QString Delimiter;
    QString RarComment;
    QStringList Done;  // names of the volumes unrar opened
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
    QTreeWidget* List;   // the volumes
    QTreeWidget* List2;  // the extracted files
    QProgressBar* Bar;
    QLabel* stStatus;
    QTimer* tRar;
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
    void CallUnRarMac();
    void LoadLines();
    void ParseRar();
    void DeleteRarsWhenDone();
    void DeleteTheFile(const QString& file);

    void tRar_Action();
    void tWait_Action();
    void tDeleteOutput_Action();
    void tDeleteFiles_Action();
    void pbStart_Action();
    void pbSelectFile_Action();
    void pbSelectFile_DropObject(const QStringList& files);
    void pbHelp_Action();

    // The archive of the run under way (or last run): fInput as it was at
    // the launch. A file given to the window during a run waits for its own
    // run and does not change where this one's results are looked for.
    const QString& runInput() const { return runInput_; }

protected:
    void bodyResized(const QSize& size) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    enum class Outcome { Success, Damaged, NothingExtracted };
    void startWith(const QString& file, int fixPath);
    // A run is waiting, clearing the old output, being followed, or its
    // tool still runs.
    bool runGoing() const;
    void tLinger_Action();
    void handleLine(const QString& line);
    void lookForOutcome();
    void finishRun(Outcome outcome);
    void endWithoutOutcome();
    void releaseGate();
    QString inDownloads(const QString& name) const;
    bool runInDownloads() const;
    int contentExtra() const;

    platform::EdgeLocks locks_;
    bool opened_ = false;
    QString runInput_;
    // Closed while a run went on; deleted once it is over.
    bool closedInRun_ = false;
    bool deleteWhenOver_ = false;
    QSet<QString> extractedNames_;  // List2's names, case-folded
    platform::OutputLines lineCutter_;
};
