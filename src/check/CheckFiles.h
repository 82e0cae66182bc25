#pragma once
#include "check/CheckText.h"
#include "platform/DropControls.h"
#include "core/Records.h"
#include "db/Database.h"
#include "platform/SingleWindow.h"
#include "platform/Window.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <vector>

class CheckList;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidgetItem;

namespace platform {
class NewsSocket;
}

// "Check Files": asks every connection of every active server, article by
// article with HEAD, whether the articles the queue still needs are there,
// and shows per file how many were found and how many are missing.
class CheckFiles : public platform::Window, public platform::SingleWindow<CheckFiles> {
    Q_OBJECT
public:
    CheckFiles();
    ~CheckFiles() override;

    // Window state; entry i of every per-connection list and news[i]
    // belong to connection i.
    std::vector<Part2Ptr> HeadStack;  // the articles to check, in queue order
    db::Database db;
    qint64 ActiveServers = 0;
    qint64 iServers = 0;  // index of the last connection; -1 for none
    std::vector<QDateTime> aDeadline;
    std::vector<QDateTime> aLastResponse;
    std::vector<QString> aNewsgroup;
    std::vector<qint64> aStartTicks;
    std::vector<QDateTime> aResumeTime;
    std::vector<NewsServerPtr> aServers;
    std::vector<bool> aReconecting;
    std::vector<bool> aReleasingStack;
    std::vector<Part2Ptr> aParts;
    qint64 TotalServers = 0;  // active server rows, not connections
    qint64 TotalMissing = 0;
    qint64 TotalParts = 0;
    qint64 TotalFound = 0;
    bool StopFlag = false;

    // Controls.
    CheckList* List;
    QProgressBar* bar;
    QLabel* stStatus;
    std::vector<platform::NewsSocket*> news;
    QTimer* LoadTimer;
    QTimer* tDeadline;  // gives up connections whose server stays silent
    QPushButton* pbStop;
    QPushButton* pbHelp;

    // The window.
    void Event_Open();
    void Event_Close();
    void LoadServers();
    void SaveSize();
    void AdjustForMac();
    void pbHelp_Action();

    // Loading the check list.
    void LoadTimer_Action();
    void LoadFiles();
    bool List_CompareRows(const QTreeWidgetItem* row1, const QTreeWidgetItem* row2, int column, int& result);

    // The check.
    void news_DataAvailable(platform::NewsSocket* socket);
    void news_Error(platform::NewsSocket* socket);
    void tDeadline_Action();
    void pbStop_Action();
    void GetNext(qint64 i);
    void SelectGroup(qint64 i, const QString& group);
    void GetHeader(qint64 i);
    void ClearNewsBuffer(qint64 i);
    void SetDeadline(qint64 i);
    void FlagPartDone(qint64 i);
    void FlagPartMissing(qint64 i);
    void UpdatePart(qint64 i);
    void UpdateTotals();
    void LogOff(qint64 i);

    // Whether every connection has ended: logged off, turned away or given up.
    bool Finished() const;
    // The closing status line as it would read now.
    QString ClosingStatus() const;
    // Articles not yet found or missing that no connection still working
    // holds or can take.
    qint64 UncheckableParts() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void bodyResized(const QSize& size) override { layout_.apply(size); }

private:
    // How a connection stands beside its state text.
    struct Link {
        CheckText::ReplyReader reader;
        bool loggedOn = false;
        bool refused = false;  // the server turned the logon down
        bool ended = false;    // logged off or given up; its socket is closed
        bool idle = false;     // logged on, waiting for an article that another server may hand back
    };

    qint64 indexOf(const platform::NewsSocket* socket) const;
    bool valid(qint64 i) const { return i >= 0 && i < static_cast<qint64>(aServers.size()); }
    // Whether the connection may still check articles.
    bool live(qint64 i) const;
    void handleReply(qint64 i, const QByteArray& line);
    void refuse(qint64 i);
    // The connection failed (socket error, silence): its article goes back
    // to the stack and the connection ends.
    void giveUp(qint64 i);
    // The closing steps after the last connection that could work ended.
    void afterQuietEnd();
    // Whether an article another server's connection holds could still
    // come back to this connection.
    bool mayGetMore(qint64 i) const;
    // Idle connections look for work again after the stack has changed.
    void wakeIdle();
    void showClosing();
    void serverFailedPart(qint64 i);
    void partFound(qint64 i);
    QTreeWidgetItem* rowOf(const QString& filename) const;
    void bump(QTreeWidgetItem* row, int column);
    void send(qint64 i, const QString& line);
    void enableDownloaderStart();
    // The first record of the stack free for the connection, or -1.
    qsizetype findFree(qint64 i);
    // The record at index k may be free again for every server.
    void released(qsizetype k);
    qsizetype firstWithId(const QString& messageID) const;

    std::vector<Link> links_;
    QHash<QString, qsizetype> firstById_;  // message-id -> first index in HeadStack
    QHash<QString, qsizetype> freeFrom_;   // server address -> no free record before this index
    bool closing_ = false;
    platform::EdgeLocks layout_;
};
