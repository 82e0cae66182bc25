#include "app/App.h"
#include "app/GetMessage.h"
#include "core/Code.h"
#include "db/Database.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

class MakersMessage : public ::testing::Test {
protected:
    void SetUp() override
    {
        startApp();
        ASSERT_TRUE(conn.open(Code::fGlobalDB));
        desktop().clear();
    }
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
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(GetMessage::isOpen(), c.stillOpen) << c.reply;
        EXPECT_EQ(GetMessage::isOpen() && w->isVisible(), c.shown) << c.reply;
        EXPECT_EQ(storedId(), QByteArray(c.reply).left(1).toInt());
        if (GetMessage::isOpen())
            w->close();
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
    w->Web_PageReceived("2\nu\nolder");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(storedId(), 2);
}
