#pragma once
#include "db/Database.h"
#include "platform/Window.h"

#include <QByteArray>
#include <QMultiHash>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// A decoder window: one per row of the Decoders table. Its watch timer
// takes complete files from the queue's decode list one at a time; a
// Concat thread joins and decodes each into the Downloads folder; its
// interface timer shows the progress and hands the finished file to the
// queue's file completion.
//
// The main thread and the worker meet only in the fields below. Numbers
// and flags are atomic; the status text and the three hand-over fields
// are guarded by fieldsLock, and the end of a completed decode is
// published under that lock in one step, CallQueueFileDone last.
class Decoder : public platform::Window {
    Q_OBJECT
public:
    Decoder();
    ~Decoder() override;

    // The open decoder window of that row, or nullptr.
    static Decoder* findOpen(qint64 id);
    // False once the window was closed: a closed decoder stays alive (and
    // listed) only until its worker ends, and is never shown or started again.
    bool hasStartButton() const { return !closed_; }

    // ---- Fields shared with the worker.
    QString TheFilename;  // main writes while no worker runs; worker reads
    // The Parts and Downloads folders as they were when the file was taken:
    // the worker joins and places it there even if the settings change
    // meanwhile. Main writes while no worker runs; worker reads.
    QString PartsFolder;
    QString DownloadsFolder;
    qint64 TotalParts = 0;
    // The articles the queue lists for the file, by part number; nothing
    // when no queued file has its name. A part file that holds another
    // article (one left by an earlier file of that name) is not joined.
    // Main writes while no worker runs; worker reads.
    std::optional<QMultiHash<qint64, QByteArray>> PartArticles;
    QSet<qint64> LeftOutParts;              // worker only: part files not joined
    // Free for the next complete file; cleared here before a Concat starts,
    // set by the Concat thread as its last act.
    std::atomic<bool> ThreadFlag{true};
    QString Encoding;                       // worker only
    std::atomic<bool> Assembling{false};    // worker only; nothing reads it
    std::atomic<bool> Decoding{false};
    QString fTemp;                          // worker only
    std::atomic<double> TotalDecodeBytes{0};
    QByteArray FileBody;                    // worker only: the part in hand
    QString RealFilename;                   // worker only
    QString DecodeMode;                     // main only: "Wait", "Scan" or "Stop"
    QString& Mode = DecodeMode;             // the same field under its earlier name
    qint64 ID = 0;
    db::Database db;
    std::atomic<bool> CallQueueFileDone{false};
    std::atomic<qint64> barPosition{0};
    std::atomic<qint64> barMax{0};
    // Written by the yEnc decoder on the worker thread, read by the timer.
    std::atomic<double> DecodeFileLength{0};
    // Under fieldsLock.
    QString statusText;
    QString pTheFilename;
    QString pRealFilename;
    QString pfTemp;
    mutable std::mutex fieldsLock;

    // ---- Controls.
    QProgressBar* Bar1;
    QPushButton* pbHelp;
    QPushButton* pbStart;
    QPushButton* pbStop;
    QTimer* tWatch;
    QLabel* stStatus;
    QTimer* tGUI;

    // ---- Operations (main thread).
    void Init();
    void pbHelp_Action();
    void pbStart_Action();
    void pbStop_Action();
    void tWatch_Action();
    void tGUI_Action();
    void StartConcat();
    void SaveSize();
    void AdjustForMac();
    void Event_Open();

    // ---- The worker's part (the Concat thread).
    // Joins the parts of TheFilename and ends by calling Decode. Catches
    // its own failures, so the Concat always marks the window free.
    virtual void Assemble();
    void Decode();
    // The file name carried in FileBody, trimmed; empty when none.
    QString ExtractFilenameFromBody();
    // The file name a part's text carries, trimmed; empty when none.
    static QString FilenameInBody(const QByteArray& body);
    // That name as the decoder takes it for the file: cleaned of what a
    // file name or the queue's SQL cannot hold; empty when none is left.
    static QString CleanFilenameInBody(const QByteArray& body);

    // The worker's temporary files in the Parts folder.
    QString JoinedFile() const;
    QString DecodedFile() const;
    // Part file n of the file in work.
    QString PartFile(qint64 n) const;

    // The status text as the worker last set it.
    QString StatusText() const;

    // Hands a finished file waiting in the hand-over fields to the queue
    // (the quit calls it once the worker has ended).
    void deliverHandOver();
    // The case-folded queue names of the files being handed over right
    // now, by any decoder, open or closed. Main thread only. The hand-over
    // clears its flag before it calls the queue, and may make the queue
    // window anew: a load meanwhile must leave these files to it.
    static QSet<QString> NamesBeingHandedOver();

protected:
    void Event_Activate() override;
    void Event_Deactivate() override;
    void bodyResized(const QSize& size) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool closed_ = false;
    // Names of the hand-overs under way (one entry per hand-over).
    static QStringList& handingOver();
    void setStatusText(const QString& text);
    // Another window of this ID is joining: its temporary files have the
    // same names.
    bool idBusyElsewhere() const;
    void logDecode(const QString& operation, const QString& text) const;
    std::optional<QMultiHash<qint64, QByteArray>> queuedArticles(const QString& filename);
    bool decodeFailed(const QString& text);
    // Notes on the queue row the path the file placed at `finished` will
    // end with; false when nothing was noted.
    bool notePlacement(const QString& finished);

    struct Placement {
        QWidget* control;
        QRect rect;
        bool right;   // follows the right edge (else keeps its left)
        bool width;   // stretches with the width
        bool bottom;  // follows the bottom edge (else keeps its top)
    };
    std::vector<Placement> placements_;
    bool initDone_ = false;
};
