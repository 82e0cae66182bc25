#pragma once
#include "core/Records.h"
#include "db/Database.h"
#include "platform/SingleWindow.h"
#include "platform/Window.h"

#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <functional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidgetItem;
class QueueList;
class QueueImportButton;

// The download queue: one row per queued file with its progress, the
// feeder that stacks the parts still missing, the part bookkeeping that
// counts saved parts, and the decode list of complete files.
class Queue : public platform::Window, public platform::SingleWindow<Queue> {
    Q_OBJECT
public:
    Queue();
    ~Queue() override;

    // Window state.
    bool DoneLoading = false;
    qint64 TotalParts = 0;
    std::deque<QString> DecodeStack;  // front insert, taken from the back
    db::Database db;

    // Controls.
    QueueList* List;
    QPushButton* pbHelp;
    QPushButton* pbAdjust;
    QPushButton* pbClear;
    QPushButton* pbClearAll;
    QPushButton* pbImportMany;
    QueueImportButton* pbImport;
    QProgressBar* Bar1;
    QLabel* stStatus;
    QTimer* tLoad;
    QTimer* FirstRunTimer;
    QTimer* tGui;
    QTimer* tFeed;

    // Window events.
    void Event_Open();
    void Event_Close();
    void Event_Resized();
    void Event_Activate();
    void Event_Deactivate();

    // Window services.
    void SaveSize();
    void AdjustForMac();
    void tGui_Action();
    void DisableScreen();
    void EnableScreen();
    void UpdateFilesCount();
    void SetupBar();
    void FirstRunTimer_Action();

    // Loading the list from the database and the two folders.
    void Load();

    // The feeder.
    void StartFeeder();
    void tFeed_Action();
    bool AllFilesMarkedAsDone();
    void AddToStack(const QString& Filename, const QString& Parts, const QString& Groups);

    // Part bookkeeping and the decode list.
    void UpdatePartErrors(const Part& part);
    void RemoveFromActiveParts(const QString& messageID);
    void PartDone(const QString& filename);
    QString FeedDecoder();
    void SumByteTotals(double& total, double& done, qint64& left);
    void ForceAssemble();
    bool _mForceDecode_Action();

    // Commands.
    bool List_CompareRows(const QTreeWidgetItem* row1, const QTreeWidgetItem* row2, int column, int& result);
    bool List_KeyDown(int key);
    void List_Change();
    void pbImport_Open();
    void pbImport_Action();
    void pbImport_DropObject(const QStringList& files);
    void OpenDocumentEvent(const QString& file);
    void pbImportMany_Action();
    void pbClear_Action();
    void pbClearAll_Action();
    void pbAdjust_Action();
    void pbHelp_Action();

    // Order and renames.
    void UpdateFilename(const QString& id, const QString& newName);
    void SaveOrder();
    // Force File Decode chosen while this window is in front.
    bool menuHandler(const QString& name) override;

    // The case-folded names of the files that wait on the decode list or
    // are being joined by a decoder.
    QSet<QString> pendingDecodes() const;

    // The chooser of Import; an empty answer means the user cancelled.
    // Tests replace it.
    static inline std::function<QString()> ChooseFile;

    // A finished PAR2 index file in the Downloads folder: records its set.
    void ParsePar2(const QString& indexFile);

    // File completion: a decoder hands over a file it has placed in the
    // Downloads folder (Filename its queue name, RealFilename the name
    // found in its articles or "", finishedFile its path).
    void FileDone(const QString& Filename, const QString& RealFilename, const QString& finishedFile);
    // Gives the finished files of one NZB the names their PAR2 set records
    // for their MD5-16K values; filename follows its file's rename.
    void DeObfuscate(qint64 nzbID, QString& filename);
    // Post-processing after a completion: a complete PAR2 set, or a
    // complete queue, gets its repair or extraction started.
    void StartPar(const QString& filename, qint64 nzbID);
    void StartParAndFlag(const QString& indexFile, const QString& firstVolume, qint64 setID);

    // Completions that a cut (a crash, a kill) left unfinished: found by
    // the load, finished through FileDone on the window's next interface
    // tick, never during the quit.
    void FinishMissedCompletions();

protected:
    void closeEvent(QCloseEvent* event) override;
    void bodyResized(const QSize& size) override;

private:
    void placeControls();
    // The row of a file: the selected row when it is that file's, else the
    // first row of that name; -1 when none.
    int findFileRow(const QString& filename) const;
    // The command buttons after a load or an enable request: all five, or
    // only the import buttons while a download run is on, so that nothing
    // clears rows or restarts a run under live connections.
    void EnableScreenOutsideRun();
    bool nameTest(const QString& file);
    bool duplicateTest(const QString& file);
    void endFirstRunBlink();
    void startImport(const QString& file);
    void disableDownloaderButtons();
    // Shows row r done with all its parts and bytes, as the load shows a
    // file that stands in the Downloads folder; records nothing.
    void showPresentFile(int r);

    // A file a decoder placed in the Downloads folder whose completion was
    // cut short (see decode/PlacementRecord.h).
    struct MissedCompletion {
        QString filename;      // the queue name
        QString realFilename;  // the name to carry into the queue, or ""
        QString finishedFile;  // where the file stands now
        QString renameTo;      // the path it still has to take, or ""
    };
    std::vector<MissedCompletion> missedCompletions_;
    // Whether the row of `filename`, not done, whose Path notes
    // `notedPath` (or nothing), is such a file; if so its left-over part
    // files are removed and its completion is kept for
    // FinishMissedCompletions.
    bool takeMissedCompletion(const QString& filename, qint64 totalParts, const QString& notedPath,
                              const QSet<QString>& inHand);
    // The case-folded names that a decoder holds, has on its list or is
    // about to hand over.
    QSet<QString> decodesInHand() const;

    // Where a control stands in the form's default size, and which window
    // edges it keeps its distance to.
    struct Placement {
        QWidget* control;
        QRect rect;
        int anchors;
    };
    std::vector<Placement> placements_;
    bool opened_ = false;
};
