#pragma once
#include "core/Records.h"
#include "db/Database.h"
#include "platform/SingleWindow.h"
#include "platform/Window.h"

#include <QByteArray>
#include <QDateTime>
#include <QRect>
#include <QSet>
#include <QString>

#include <vector>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QTimer;

namespace platform {
class NewsSocket;
}

// The download window. It holds one connection row per connection of every
// active news server, runs a download run and shows how it goes.
//
// The window's form, rows, geometry, events and statistics live in
// src/download/window; the NNTP exchange of each connection in
// src/download/protocol; Start, Stop, the choice of parts, the feeder and
// the handling of failed parts in src/download/control. Everything runs on
// the main thread.
//
// Connection i owns entry i of every per-connection list and member i of
// every control list of a row (News, tScan, boxOn, stServerName, stState,
// stErrors, stMB, stSpeed, Bar, stFilename). The form has one row, the
// template row, which the first connection uses; LoadServers adds the
// others. Connections are numbered 0 to iServers.
class Downloader : public platform::Window, public platform::SingleWindow<Downloader> {
    Q_OBJECT
public:
    Downloader();
    ~Downloader() override;

    // The whole window drawn again, background included.
    void Refresh();
    // Refresh of the open window; none is made for it.
    static void RefreshOpen();

    // ---- Controls ------------------------------------------------------
    std::vector<platform::NewsSocket*> News;
    std::vector<QTimer*> tScan;  // per-connection poll, 1000 ms
    QPushButton* pbHelp;
    QPushButton* pbStart;
    QPushButton* pbStop;
    QPushButton* pbCheck;
    QWidget* ServersCanvas;  // carries the rows
    std::vector<QCheckBox*> boxOn;
    std::vector<QLabel*> stServerName;
    std::vector<QProgressBar*> Bar;
    std::vector<QLabel*> stFilename;
    std::vector<QLabel*> stState;
    std::vector<QLabel*> stErrors;  // text: the error count; help tag: the last error
    std::vector<QLabel*> stMB;
    std::vector<QLabel*> stSpeed;
    QScrollBar* ScrollH;
    QLabel* StaticText1;
    QLabel* StaticText2;
    QLabel* StaticText3;
    QLabel* StaticText4;
    QLabel* StaticText5;
    QLabel* StaticText6;
    QLabel* StaticText7;
    QLabel* stOverAllSpeed;
    QLabel* stTimeLeft;
    QTimer* tRefresh;       // deferred redraw, single shot
    QTimer* tResume;        // suspended connections, every 2000 ms for the window's life
    QTimer* FirstRunTimer;  // first-run blink of Start
    QTimer* tTime;          // statistics clock
    QTimer* tFeed;          // download feeder

    // ---- Per-connection state (entry i belongs to connection i) ----------
    std::vector<NewsServerPtr> aServers;
    std::vector<PartPtr> aParts;            // the part in work; nullptr between parts
    std::vector<QByteArray> ArticleBody;    // the article taken from the socket
    std::vector<QString> aNewsgroup;        // the group last selected
    std::vector<bool> aReconecting;         // a reconnection is under way
    std::vector<QDateTime> aLastResponse;   // the stall clock
    std::vector<float> aMB;                 // megabytes saved in this run
    std::vector<qint64> aStartTicks;        // ticks when ARTICLE was sent
    std::vector<bool> aCallGetNext;         // the poll calls GetNext at its next tick
    std::vector<bool> aReleasingStack;      // ReleaseStack is at work
    std::vector<QDateTime> aResumeTime;     // when a suspended connection may come back
    std::vector<bool> aLeftRun;             // logged off in this run, not suspended, not opened again

    // ---- Rows ----------------------------------------------------------
    int iServers = -1;
    int ServerRows = 0;
    int ServerRowsVisible = 0;
    int ServersCanvasScrollY = 0;
    bool DoneLoading = false;

    // ---- Run statistics ------------------------------------------------
    qint64 OverAllStart = 0;
    double SessionBytes = 0;
    double TotalBytes = 0;
    qint64 Throughput = 0;
    qint64 RecentThroughput = 0;
    qint64 OverAllPeak = 0;
    std::vector<qint64> aRecentTicks;
    std::vector<double> aRecentBytes;
    double OverAllMB = 0;
    double ExpectedBytes = 0;
    double CompletedBytes = 0;
    double BytesLeft = 0;
    qint64 PartsLeft = 0;

    db::Database db;

    // ---- Window events and commands -------------------------------------
    void Event_Open();
    void Event_Close();
    void Event_Activate() override;
    void Event_Deactivate() override;
    void Event_Resized();
    void tRefresh_Action();
    void FirstRunTimer_Action();
    void pbCheck_Action();
    void pbHelp_Action();

    // ---- Geometry and row layout ----------------------------------------
    void SaveSize();
    void ScrollH_ValueChanged();
    void AdjustControls();
    void AdjustForMac();

    // ---- Servers and rows -----------------------------------------------
    void LoadServers();

    // ---- NNTP exchange --------------------------------------------------
    void News_DataAvailable(int i);
    void News_Error(int i);
    void SelectGroup(int i, const QString& group);
    void GetArticle(int i);
    void ClearNewsBuffer(int i);
    void SetDeadline(int i);
    void tScan_Action(int i);
    // True when the article on connection i has ended.
    bool ArticleEnded(int i);
    // Moves the finished article out of the socket and hands it on.
    void TakeArticle(int i, bool fromPoll);
    void GotArticle(int i);
    void SaveAndDecodePart(int i);
    void Reconnect(int i);
    void HandleStall(int i);
    void LogOff(int i);
    // A reply grew past what any article needs: the connection is dropped
    // and its part handed back.
    void ReplyTooLong(int i);
    // A complete article still waiting in a connection that broke or
    // stalled is saved before the connection lets go of its part; true
    // when the part was saved.
    bool SalvageArticle(int i);

    // ---- Run control and scheduling -------------------------------------
    void pbStart_Action();
    void pbStop_Action();
    void GetNext(int i);
    void tFeed_Action();
    bool FeedFromErrorStack(int i);
    void ReleasePart(int i, bool countError);
    // Every switched-on connection's server has said the part's article
    // does not exist; a failure of any other kind may pass.
    bool toldMissingEverywhere(const Part& p) const;
    // Connection j is switched on and has not left the run: failed parts
    // wait for it, also before its logon and while it is suspended.
    bool stillOn(int j) const;
    // Some connection still on has not failed the part.
    bool waitedFor(const Part& p) const;
    // A part that every connection still on has failed leaves the run: for
    // good when each was told its article does not exist, else until the
    // queue feeder stacks it again.
    void GiveUpPart(const PartPtr& p);
    // The parts on the error stack judged again after a connection was
    // switched off or left the run.
    void JudgeErrorStack();
    // Connection j joined the run: the given-up parts it has not been
    // refused go back to the error stack for it.
    void OfferGivenUpParts(int j);
    // A stop takes the part out of connection i's hands: it has not failed
    // there, so nothing is counted.
    void HandBackPart(int i);
    void ReleaseStack(int i);
    void SetResumeTime(int i);
    // A suspended connection whose box was cleared leaves the run for good:
    // it is not brought back when its pause ends.
    void EndSuspension(int i);
    void tResume_Action();
    void boxOn_Action(int i);

    // ---- Statistics -----------------------------------------------------
    void tTime_Action();
    void UpdateTime();
    void UpdateRecentSpeed();
    void UpdateStats(int i);
    // The Stats window's megabyte figures after a saved part, while it is open.
    void ShowSavedFigures();
    // The speed labels set to "0" and the queue's totals shown at Start.
    void ShowStartFigures();

    // ---- Small helpers shared by the three folders ------------------------
    // Connection i exists (0 to iServers).
    bool hasConnection(int i) const { return i >= 0 && i <= iServers && i < static_cast<int>(aServers.size()); }
    bool holdsPart(int i) const { return hasConnection(i) && aParts[i] != nullptr; }
    // The connection's state text equals the given one, ignoring case.
    bool stateIs(int i, const char* state) const;
    // The error count: the number at the start of stErrors(i)'s text.
    qint64 errorCount(int i) const;
    // stState(i) shows the text, drawn at once.
    void showState(int i, const QString& text);
    // stFilename(i) shows the part in work (or nothing) in its column.
    void showFile(int i, const QString& text);
    // stFilename(i) shows a message about the connection (its last error, a
    // failed connect): its first line, given the room of the row's idle
    // progress bar as well, so that it reads whole; the help tag keeps the
    // whole text.
    void showMessage(int i, const QString& text);
    // Sets up News(i) with the server's address, port and SSL mode.
    void configureSocket(int i);
    // The connection still takes part in the run: its poll runs or it is
    // suspended.
    bool connectionActive(int i) const;
    // The connection holds a part it has asked for or is receiving or saving.
    bool midArticle(int i) const;
    // The end of a download run: buttons, clock, flags, other windows.
    void EndRun();
    // The open job windows' editing buttons, locked for a run.
    static void DisableJobWindows();
    // Opens connection i: "Connecting", error count emptied, socket
    // connecting, poll running.
    void OpenConnection(int i);
    // The part-file name of a part: file name, "-p", five digits, ".txt".
    static QString PartFileName(const Part& part);
    // A short excerpt of what waits in connection i's socket, for the
    // debug log and the help tag.
    QString LookaheadText(int i) const;
    // The most a connection's socket may hold in its current state.
    qsizetype ReplyLimit(int i) const;
    // The queue's part bookkeeping; without an open queue window the
    // active-part list is kept all the same and the next load counts the
    // saved part from the Parts folder.
    static void QueueRemoveFromActiveParts(const QString& messageID);
    static void QueuePartDone(const QString& filename);
    static void QueueUpdatePartErrors(const Part& part);

protected:
    void closeEvent(QCloseEvent* event) override;
    void bodyResized(const QSize& size) override;

private:
    enum Anchor { Left = 1, Top = 2, Right = 4, Bottom = 8 };
    struct Placement {
        QWidget* control;
        QRect rect;  // in the form's window coordinates
        int anchors;
    };
    // A row control: its rect in the coordinates of the unscrolled server
    // area, and whether it grows with the area's width.
    struct RowPlacement {
        QWidget* control;
        QRect rect;
        bool stretch;
    };
    void CreateControls();
    void makeRow(int i);
    void place(QWidget* w, const QRect& r, int anchors);
    void placeControls();
    void placeRows();
    void placeRowControl(const RowPlacement& p);
    RowPlacement* rowPlacement(QWidget* w);
    int barTop(int i) const;

    std::vector<Placement> placements_;
    std::vector<RowPlacement> rowPlacements_;
    std::vector<int> barTops_;  // in window coordinates, unscrolled
    // File labels that show a message and take the progress bar's room.
    QSet<const QWidget*> wideFiles_;
    bool opened_ = false;
    bool closed_ = false;
};
