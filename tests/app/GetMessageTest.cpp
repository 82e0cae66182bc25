/*
 * Tests the fetch of the message at Code::MessageFileURL, whose reply's first line is an id, its
 * second an address and the rest the text shown. Each case starts the app through the
 * MakersMessage fixture, which opens the global database so that every check can read back the id
 * stored in Settings.LastMessageID. Replies are fed straight to Web_PageReceived, through the
 * web() recorder's answerAll, or from a real HTTP server on loopback. Whether the window shows,
 * stays open or closes depends on GetMsgAgain, Code::FirstRun and the id already held in
 * Code::PelidornMessageID.
 */
#include "app/App.h"
#include "app/GetMessage.h"
#include "app/Welcome.h"
#include "core/Code.h"
#include "db/Database.h"
#include "platform/Outside.h"
#include "support/AppFixture.h"
#include "support/Wait.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

class MakersMessage : public ::testing::Test {
protected:
    void SetUp() override
    {
        startApp();
        // Opened after startApp, since Code::fGlobalDB names the database only once the app has
        // started.
        ASSERT_TRUE(conn.open(Code::fGlobalDB));
        desktop().clear();
    }
    // Reads the id the last reply stored, so each case can check what Web_PageReceived wrote to
    // the database rather than to the window.
    qint64 storedId() { return conn.first("Select LastMessageID from Settings").integer("LastMessageID"); }
    db::Database conn;
};

}  // namespace

TEST_F(MakersMessage, RepliesAreSplitIntoIdAddressAndText)
{
    const struct {
        const char* body;
        qint64 id;
        const char* url;
        const char* text;
    } cases[] = {
        {"12\r\nhttps://a.example/x\r\nHello", 12, "https://a.example/x", "Hello"},
        {"12\nu\nline 3\nline 4\nline 5", 12, "u", "line 3\nline 4\nline 5"},
        {"12\ru\rline 3\r", 12, "u", "line 3\n"},
        {"7.9\nu\n", 7, "u", ""},
        {"news\nu\nt", 0, "u", "t"},
    };
    GetMessage* w = GetMessage::instance();
    // With GetMsgAgain set, each reply is stored and shown whatever its id, so the falling ids 12,
    // 7 and 0 are each written in turn.
    w->GetMsgAgain = true;
    for (const auto& c : cases) {
        w->Web_PageReceived(QByteArray(c.body));
        EXPECT_EQ(w->URL, c.url) << c.body;
        EXPECT_EQ(w->efMessage->toPlainText(), c.text) << c.body;
        EXPECT_EQ(storedId(), c.id) << c.body;
    }
}

TEST_F(MakersMessage, ShortRepliesBeepAndChangeNothing)
{
    GetMessage* w = GetMessage::instance();
    // Fewer than three lines (empty, the id alone, or the id and address) is too short: each beeps
    // once, giving three beeps, and leaves URL empty and the stored id at 0.
    for (const char* body : {"", "5", "5\nurl"}) {
        w->Web_PageReceived(QByteArray(body));
        EXPECT_TRUE(w->URL.isEmpty());
        EXPECT_EQ(storedId(), 0);
    }
    EXPECT_EQ(desktop().beeps, 3);
}

TEST_F(MakersMessage, TheSilentFetchShowsOnlyNewerMessages)
{
    const struct {
        bool firstRun;
        qint64 stored;
        const char* reply;
        bool shown;
        bool stillOpen;
    } cases[] = {
        {true, 0, "3\nu\nt", false, false},
        {false, 0, "3\nu\nt", false, false},
        {false, 5, "6\nu\nt", true, true},
        {false, 5, "5\nu\nt", false, true},
        {false, 5, "4\nu\nt", false, true},
    };
    for (const auto& c : cases) {
        Code::FirstRun = c.firstRun;
        Code::PelidornMessageID = c.stored;
        GetMessage* w = GetMessage::instance();
        w->GetMsgAgain = false;
        w->Web_PageReceived(QByteArray(c.reply));
        // Flushes deleteLater, so a window that closed itself is gone before isOpen is asked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(GetMessage::isOpen(), c.stillOpen) << c.reply;
        EXPECT_EQ(GetMessage::isOpen() && w->isVisible(), c.shown) << c.reply;
        // The stored id always follows the reply, even when it is not shown; reading it with
        // left(1) works because every reply's id here is one digit.
        EXPECT_EQ(storedId(), QByteArray(c.reply).left(1).toInt());
        if (GetMessage::isOpen())
            w->close();
        // Removes the closed window now, so the next case's instance() builds a fresh one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(MakersMessage, TheMenuCommandAlwaysShowsAndStopsTheSilentFetch)
{
    Code::GotMessage = false;
    App::instance()->mGetMessage_Action();
    EXPECT_TRUE(Code::GotMessage);
    GetMessage* w = GetMessage::existing();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    Code::PelidornMessageID = 9;
    // Once the menu command has asked, an older reply (2 under 9) still stays visible, and its id
    // replaces the higher one.
    w->Web_PageReceived("2\nu\nolder");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(storedId(), 2);
}

TEST_F(MakersMessage, EachStartAsksOnceAndANewerReplyIsShown)
{
    // The start in SetUp asked; a run held to this machine asks loopback.
    ASSERT_EQ(web().urls, QStringList{Code::MessageFileURL});
    const QUrl asked(Code::MessageFileURL);
    EXPECT_TRUE(platform::Outside::isLoopback(asked.host())) << asked.toString().toStdString();
    EXPECT_EQ(asked.path(), "/generic_message.txt");

    // Opening the Welcome window again asks no more.
    Welcome::instance()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Welcome::instance()->show();
    EXPECT_EQ(web().urls.size(), 1);

    Code::FirstRun = false;
    Code::PelidornMessageID = 5;
    // answerAll replies to the request recorded at start; 6 is above the 5 stored, so the window
    // shows it.
    web().answerAll("6\nhttps://a.example/news\nNews for you");
    GetMessage* w = GetMessage::existing();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->efMessage->toPlainText(), "News for you");
    EXPECT_EQ(storedId(), 6);
    w->pbGo->click();
    EXPECT_EQ(desktop().urls, QStringList{"https://a.example/news"});
}

TEST_F(MakersMessage, TheMessageIsFetchedOverHttp)
{
    // A web server on loopback stands for the maker's.
    QTcpServer site;
    ASSERT_TRUE(site.listen(QHostAddress::LocalHost));
    QByteArray request;
    QObject::connect(&site, &QTcpServer::newConnection, &site, [&] {
        QTcpSocket* s = site.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [&request, s] {
            request += s->readAll();
            // The request may arrive in pieces; the reply waits for the blank line that ends the
            // headers.
            if (!request.contains("\r\n\r\n"))
                return;
            const QByteArray body = "9\r\nhttps://a.example/\r\nHello";
            // Content-Length and Connection: close tell the client where the body ends; the socket
            // is then closed from this side.
            s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: "
                     + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            s->disconnectFromHost();
        });
    });
    // Lets this fetch reach the network instead of being held by the web() recorder.
    web().network = true;
    Code::MessageFileURL = QStringLiteral("http://127.0.0.1:%1/generic_message.txt?source=t").arg(site.serverPort());

    App::instance()->mGetMessage_Action();
    GetMessage* w = GetMessage::existing();
    ASSERT_NE(w, nullptr);
    // The reply comes through the event loop, so the check polls until the text appears.
    ASSERT_TRUE(waitUntil([&] { return w->efMessage->toPlainText() == "Hello"; }))
        << w->efMessage->toPlainText().toStdString();
    EXPECT_TRUE(request.startsWith("GET /generic_message.txt?source=t HTTP/1.1\r\n")) << request.toStdString();
    EXPECT_EQ(w->URL, "https://a.example/");
    EXPECT_EQ(storedId(), 9);
}
