/*
 * Declares the message window. It owns its database connection and HTTP client as members, keeps
 * the URL from the received page for the Go button, and uses GetMsgAgain to force the next message
 * to show.
 */
#pragma once
#include "db/Database.h"
#include "platform/HttpClient.h"
#include "platform/SingleWindow.h"
#include "platform/Window.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The maker's message: fetched once per run, shown when it is new.
class GetMessage : public platform::Window, public platform::SingleWindow<GetMessage> {
    Q_OBJECT
public:
    GetMessage();

    void pbClose_Action();
    void pbGo_Action();
    void Web_ReceiveProgress(qint64 received);
    void Web_PageReceived(const QByteArray& content);
    void Event_Open();
    void AdjustForMac();

    QString URL;
    // When true, a received page is shown even if its ID is not newer than the stored one.
    bool GetMsgAgain = false;
    db::Database db;
    platform::HttpClient Web;

    QPlainTextEdit* efMessage;
    QPushButton* pbClose;
    QPushButton* pbGo;
    QLabel* StaticText1;

protected:
    void Event_Activate() override;
    void Event_Deactivate() override;
    void bodyResized(const QSize& size) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};
