#pragma once
#include "platform/DropControls.h"
#include "db/Database.h"
#include "platform/NewsSocket.h"
#include "platform/SingleWindow.h"
#include "platform/Window.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;

// "Test Server": a console in which the user talks NNTP by hand with one
// of the configured servers, logged on with its stored user name and
// password.
class TestServer : public platform::Window, public platform::SingleWindow<TestServer> {
    Q_OBJECT
public:
    TestServer();

    // The log keeps about this many characters.
    static constexpr int LogLimit = 10000;

    void pmServers_Change();
    void pbDisconnect_Action();
    void pbConnect_Action();
    bool efResponse_ContextualMenuAction(const QString& item);
    void pbHelp_Action();
    // The key as a one-character text (13 Return, 3 Enter); false lets the
    // field handle the key as usual.
    bool efCommand_KeyDown(const QString& key);
    bool efCommand_ContextualMenuAction(const QString& item);
    void pbSend_Action();
    void News_DataAvailable();

    void Event_Open();
    bool Event_ConstructContextualMenu(QMenu* menu);
    void Connect();
    void WriteResponse(const QString& text);
    void Connected();
    void Disconnected();
    void LoadServers();
    void SelectAndFocusCommand();
    void SendCommand();
    void LoadTheServer(qint64 id);
    void AdjustForMac();

    // The log's text, with each line end as one "\n".
    QString logText() const;

    QComboBox* pmServers;
    QPushButton* pbDisconnect;
    QPushButton* pbConnect;
    QPlainTextEdit* efResponse;
    QPushButton* pbHelp;
    QLineEdit* efCommand;
    QPushButton* pbSend;
    QLabel* stNewsServer;
    platform::NewsSocket* News;

    QString State;
    qint64 TheServerID = 0;
    bool DoneLoading = false;
    QString TheServerURL;
    QString TheServerUsername;
    QString TheServerPassword;
    qint64 TheServerPort = 0;
    qint64 TheServerSSL = 0;
    db::Database db;

protected:
    void bodyResized(const QSize& size) override { layout_.apply(size); }
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void send(const QString& line);
    template <typename Field>
    void showEditMenu(Field* field, const QPoint& where, bool (TestServer::*action)(const QString&));

    platform::EdgeLocks layout_;
};
