// Saving, making and deleting servers, and the first-run prompt.
#include "ServersFixture.h"

#include "download/window/Downloader.h"
#include "platform/Attention.h"
#include "queue/Queue.h"
#include "support/ButtonSight.h"

#include <QTimer>

namespace {

// Posted deferred deletions are delivered explicitly because processEvents called outside a
// running event loop does not carry them out; only then does isOpen see a closed window as gone.
class ServersSaveTest : public ServersFixture {
protected:
    void closeAll()
    {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

}  // namespace

// Each case must give exactly one message, keep Save and Cancel on, leave the stored name "One"
// and put the focus on the field to correct. "it's|mine" holds both a quote and a bar yet is
// refused for the bar, and an empty name is reported before an empty URL.
TEST_F(ServersSaveTest, SaveRefusesABadNameOrURLAndWritesNothing)
{
    struct Case {
        QString name;
        QString url;
        QString message;
        bool urlFocused;
    };
    const QString urlMessage =
        "Please enter your news server's URL. It usually something like this: news.example.com";
    const Case cases[] = {
        {"", "news.a.example", "Please enter a name for the server.", false},
        {"", "", "Please enter a name for the server.", false},
        {"it's|mine", "", "Sorry, the name can not contain a |. Please remove it.", false},
        {"a[b]", "news.a.example", "Sorry, the name can not contain a [. Please remove it.", false},
        {"say \"hi\"", "news.a.example", "Sorry, the name can not contain a \". Please remove it.", false},
        {"o'clock", "news.a.example", "Sorry, the name can not contain a '. Please remove it.", false},
        {"Fine", "", urlMessage, true},
        {"Fine", Servers::PlaceholderHost, urlMessage, true},
        {"Fine", Servers::PlaceholderHost.toUpper(), urlMessage, true},
    };
    const qint64 id = addServer("One");
    Servers* w = open();
    // QApplication::focusWidget only reports focus inside the active window, so the window is made
    // active before the focus checks.
    QApplication::setActiveWindow(w);
    select(w, "One");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        dialogs().clear();
        w->efName->setText(c.name);
        w->efURL->setText(c.url);
        w->pbSaveChanges_Action();
        EXPECT_EQ(dialogs().messages, QStringList{c.message});
        // The refusal keeps the edit pending: Save and Cancel stay on and Make New Server stays
        // off.
        EXPECT_EQ(buttons(w), std::make_tuple(true, true, false));
        EXPECT_EQ(stored(id).text("Name"), "One");
        EXPECT_EQ(w->selectedRow()->text(0), "One");
        EXPECT_EQ(QApplication::focusWidget(), c.urlFocused ? w->efURL : w->efName);
        // Moving the focus away before the next case makes each focus check see the focus given by
        // that case's refusal.
        w->pbHelp->setFocus();
    }
    // No refused save clears NoServers.
    EXPECT_TRUE(Code::NoServers);
}

TEST_F(ServersSaveTest, SaveWritesTheEditorAsTypedAndKeepsTheRowInPlace)
{
    const qint64 a = addServer("Alpha");
    const qint64 b = addServer("Beta");
    Servers* w = open();
    select(w, "Alpha");
    // Nothing is trimmed: the blank name, the spaces around the URL and user and the text "many"
    // are stored as typed, while "0563" comes back as the number 563 and SSL index 2 is stored as
    // "v2 or 3".
    w->efName->setText("   ");  // blanks are a name
    w->efURL->setText(" news.mine.example ");
    w->efUserName->setText(" user ");
    w->efPassword->setText("pa ss'|\"");  // only the name is checked for these
    w->efConnections->setText("many");
    w->efPort->setText("0563");
    w->pmSSL->setCurrentIndex(2);
    w->boxActive->setChecked(false);
    w->boxSetGroup->setChecked(false);
    w->pbSaveChanges_Action();

    const db::Row r = stored(a);
    EXPECT_EQ(r.text("Name"), "   ");
    EXPECT_EQ(r.text("URL"), " news.mine.example ");
    EXPECT_EQ(r.text("Username"), " user ");
    EXPECT_EQ(r.text("Password"), "pa ss'|\"");
    EXPECT_EQ(r.text("Connections"), "many");
    EXPECT_EQ(r.integer("Port"), 563);
    EXPECT_EQ(r.text("Active"), "n");
    EXPECT_EQ(r.text("SetGroup"), "n");
    EXPECT_EQ(r.text("SSL"), "v2 or 3");
    EXPECT_EQ(stored(b).text("Name"), "Beta");
    EXPECT_EQ(serverCount(), 2);

    // The renamed row keeps its place and the selection, showing the new name.
    EXPECT_EQ(listed(w), (QStringList{"   ", "Beta"}));  // not sorted again
    EXPECT_EQ(w->selectedRow()->text(0), "   ");
    EXPECT_TRUE(editorsEnabled(w, true));
    // Make New Server waits for the next change of selection.
    EXPECT_EQ(buttons(w), std::make_tuple(false, false, false));
    EXPECT_FALSE(Code::NoServers);
    EXPECT_TRUE(dialogs().messages.isEmpty());
    select(w, "Beta");
    EXPECT_EQ(buttons(w), std::make_tuple(false, false, true));
}

TEST_F(ServersSaveTest, SaveWarnsAboutPortsThatUsuallyGoWithTheOtherSSLSetting)
{
    const QString warn563 =
        "Port 563 usually requires that SSL be turned on. Check with your provider if you get a connection error.";
    const QString warn119 =
        "Port 119 usually requires that SSL be turned off.  Check with your provider if you get a connection error.";
    struct Case {
        int ssl;
        QString port;
        QString message;
    };
    // The warnings compare the port text as typed: exactly "563" with SSL index 0 warns to turn
    // SSL on, while " 563" and "0563" do not; exactly "119" with index 3 or 4 warns to turn it
    // off, while "119" with index 0 and "119 " with index 2 do not.
    const Case cases[] = {
        {0, "563", warn563}, {0, " 563", ""},    {0, "0563", ""},    {1, "563", ""},
        {3, "119", warn119}, {4, "119", warn119}, {0, "119", ""},    {2, "119 ", ""},
    };
    const qint64 id = addServer("One");
    Servers* w = open();
    select(w, "One");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port.toStdString() + " ssl " + std::to_string(c.ssl));
        dialogs().clear();
        w->efPort->setText(c.port);
        w->pmSSL->setCurrentIndex(c.ssl);
        // A different name in each case lets the check below prove the row was written whether or
        // not a warning appeared.
        w->efName->setText("One " + QString::number(&c - cases));
        w->pbSaveChanges_Action();
        EXPECT_EQ(dialogs().messages, c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        EXPECT_EQ(stored(id).text("Name"), "One " + QString::number(&c - cases));  // saved first
    }
}

TEST_F(ServersSaveTest, SaveTellsAboutAnOpenDownloaderAfterThePortWarning)
{
    addServer("One");
    // Opening the Downloader sets DownloaderOpen, and that flag is what adds the second message
    // after the port warning.
    Downloader::instance();
    ASSERT_TRUE(Code::DownloaderOpen);
    Servers* w = open();
    select(w, "One");
    w->efPort->setText("563");
    w->pbSaveChanges_Action();
    ASSERT_EQ(dialogs().messages.size(), 2);
    EXPECT_TRUE(dialogs().messages[0].startsWith("Port 563"));
    EXPECT_EQ(dialogs().messages[1],
              "Changes made here will not take affect until you close, and re-open the Downloader window. Close "
              "the Downloader now if you don't want to see this message.");
}

TEST_F(ServersSaveTest, TheFirstSaveOfAFirstRunLeadsOnToTheQueue)
{
    Code::FirstRun = true;
    // Making the Downloader here puts it in place before Save runs, so its open state is part of
    // the first-run path being tested.
    Downloader::instance();  // its message is not shown at the end of the set-up
    Servers* w = open();
    // The prompt timer runs because this is a first run with an empty table.
    ASSERT_TRUE(w->FirstRunTimer->isActive());
    w->pbMakeNewServer_Action();
    EXPECT_TRUE(Code::NoServers);  // making a server is not saving one
    w->efURL->setText("news.mine.example");
    // SSL index 1 with the new row's port 119 brings the turn-SSL-off warning, shown ahead of the
    // queue message.
    w->pmSSL->setCurrentIndex(1);
    w->pbSaveChanges_Action();

    EXPECT_EQ(dialogs().messages,
              (QStringList{"Port 119 usually requires that SSL be turned off.  Check with your provider if you get a "
                           "connection error.",
                           "Now, you need to import an NZB file with the Import button on the Queue window."}));
    EXPECT_FALSE(Code::NoServers);
    EXPECT_TRUE(Queue::isOpen() && Queue::existing()->isVisible());
    // Once the save has sent the user on to the Queue, the Servers window closes itself;
    // delivering the deferred deletion lets isOpen see it gone.
    closeAll();
    EXPECT_FALSE(Servers::isOpen());
    EXPECT_EQ(conn.first("Select URL from Servers").text("URL"), "news.mine.example");

    // The next opening makes the first-run test afresh: a server is listed now.
    EXPECT_FALSE(open()->FirstRunTimer->isActive());
}

// Two clicks make two rows with different IDs, both named "New Server" and each stored at once
// with the placeholder host, 4 connections, port 119, active "y", SetGroup "n" and SSL "off".
TEST_F(ServersSaveTest, MakeNewServerStoresARowAtOnceAndAppendsIt)
{
    addServer("Zed");
    Servers* w = open();
    w->pbMakeNewServer_Action();
    w->pbMakeNewServer_Action();
    ASSERT_EQ(listed(w), (QStringList{"Zed", "New Server", "New Server"}));
    const qint64 first = Servers::rowIdText(w->ServersList->topLevelItem(1)).toLongLong();
    const qint64 second = Servers::rowIdText(w->ServersList->topLevelItem(2)).toLongLong();
    EXPECT_NE(first, second);
    // The newest row is selected and its values fill the editor.
    EXPECT_EQ(w->selectedRow(), w->ServersList->topLevelItem(2));
    for (const qint64 id : {first, second}) {
        const db::Row r = stored(id);
        ASSERT_GT(r.columnCount(), 0);
        EXPECT_EQ(r.text("Name"), "New Server");
        EXPECT_EQ(r.text("URL"), Servers::PlaceholderHost);
        EXPECT_EQ(r.text("Username"), "");
        EXPECT_EQ(r.text("Password"), "");
        EXPECT_EQ(r.integer("Connections"), 4);
        EXPECT_EQ(r.integer("Port"), 119);
        EXPECT_EQ(r.text("Active"), "y");
        EXPECT_EQ(r.text("SetGroup"), "n");
        EXPECT_EQ(r.text("SSL"), "off");
    }
    EXPECT_EQ(w->efName->text(), "New Server");
    EXPECT_EQ(w->efConnections->text(), "4");
    EXPECT_TRUE(w->boxActive->isChecked());
    EXPECT_FALSE(w->boxSetGroup->isChecked());
    EXPECT_TRUE(editorsEnabled(w, true));
    EXPECT_EQ(buttons(w), std::make_tuple(false, false, true));
    // Making a row is not a save, so NoServers stays true.
    EXPECT_TRUE(Code::NoServers);
}

TEST_F(ServersSaveTest, DeleteAsksAndRemovesTheSelectedServer)
{
    const qint64 one = addServer("One");
    const qint64 two = addServer("Two");
    Servers* w = open();

    // With nothing selected, Delete only asks for a server to be clicked first.
    w->pbDelete_Action();
    EXPECT_EQ(dialogs().messages, QStringList{"Please click on a server first."});

    select(w, "Two");
    w->efName->setText("pending");  // not asked about
    // The queued answer false declines the confirmation, so both rows stay in the table and in the
    // list.
    dialogs().answers = {false};
    w->pbDelete_Action();
    EXPECT_EQ(dialogs().messages.last(), "Delete Two?");
    EXPECT_EQ(dialogs().cautions, QStringList{"Delete Two?"});
    EXPECT_EQ(dialogs().titles.last(), "Quorvane");
    EXPECT_EQ(serverCount(), 2);
    EXPECT_EQ(listed(w), (QStringList{"One", "Two"}));

    // With the recorded answers cleared, the next confirmation goes ahead and the row is deleted.
    dialogs().clear();
    w->pbDelete_Action();
    EXPECT_EQ(dialogs().messages, QStringList{"Delete Two?"});
    // A column count of 0 means no row with that ID is left.
    EXPECT_EQ(stored(two).columnCount(), 0);
    EXPECT_EQ(stored(one).text("Name"), "One");
    EXPECT_EQ(listed(w), QStringList{"One"});
    EXPECT_EQ(w->selectedRow(), nullptr);
    // After the delete nothing is selected, so the editor is emptied and disabled.
    EXPECT_TRUE(editorsEmpty(w));
    EXPECT_TRUE(editorsEnabled(w, false));
    EXPECT_EQ(buttons(w), std::make_tuple(false, false, true));
}

// A save first turns NoServers false; deleting the only row afterwards leaves it false, and a
// further Delete finds nothing to delete.
TEST_F(ServersSaveTest, DeletingTheLastServerLeavesAnEmptyEditorAndNoServersFalse)
{
    addServer("Only");
    Servers* w = open();
    select(w, "Only");
    w->efURL->setText("news.new.example");
    w->pbSaveChanges_Action();
    ASSERT_FALSE(Code::NoServers);
    w->pbDelete_Action();
    EXPECT_EQ(serverCount(), 0);
    EXPECT_TRUE(listed(w).isEmpty());
    EXPECT_TRUE(editorsEmpty(w));
    EXPECT_EQ(buttons(w), std::make_tuple(false, false, true));
    EXPECT_FALSE(Code::NoServers);

    dialogs().clear();
    w->pbDelete_Action();
    EXPECT_EQ(dialogs().messages, QStringList{"There are no servers to delete."});
}

// Two failures: saving a row that was deleted behind the window writes nothing and keeps the edit
// pending, and with the table dropped neither Make New Server nor Delete changes the list.
TEST_F(ServersSaveTest, FailedWritesLeaveTheListAsTheTableIs)
{
    const qint64 kept = addServer("Kept");
    const qint64 gone = addServer("Gone");
    Servers* w = open();

    // A row deleted behind the window's back: Save writes nothing anywhere.
    select(w, "Gone");
    conn.exec(QStringLiteral("Delete from Servers where ID=?"), {gone});
    w->efName->setText("Renamed");
    w->pbSaveChanges_Action();
    EXPECT_EQ(stored(kept).text("Name"), "Kept");
    EXPECT_EQ(serverCount(), 1);
    // The list still shows the old name and Save and Cancel stay on, as after a refused save.
    EXPECT_EQ(w->selectedRow()->text(0), "Gone");
    EXPECT_EQ(buttons(w), std::make_tuple(true, true, false));
    EXPECT_TRUE(Code::NoServers);

    // The table itself gone: no new row is listed and no row leaves the list.
    conn.exec(QStringLiteral("Drop table Servers"));
    w->pbMakeNewServer_Action();
    EXPECT_EQ(listed(w), (QStringList{"Gone", "Kept"}));
    select(w, "Kept");
    w->pbDelete_Action();
    EXPECT_EQ(listed(w), (QStringList{"Gone", "Kept"}));
    // After the failed writes no transaction is left open on the window's own connection.
    EXPECT_FALSE(w->db.inTransaction());
}

// The first-run prompt blinks whichever button comes next, and every click must still reach the
// blinking button.
TEST_F(ServersSaveTest, TheFirstRunPromptBlinksTheButtonToPressNextAndKeepsItClickable)
{
    using platform::Attention::emphasised;
    Code::FirstRun = true;
    Servers* w = open();
    ASSERT_TRUE(w->FirstRunTimer->isActive());
    QPushButton* make = w->pbMakeNewServer;
    QPushButton* save = w->pbSaveChanges;
    const QImage plainMake = lookOf(make);

    // Nothing selected: Make New Server blinks by its look alone, Save does not.
    for (int tick = 1; tick <= 4; ++tick) {
        SCOPED_TRACE(tick);
        w->FirstRunTimer_Action();
        // Odd ticks emphasise Make New Server and even ticks restore it; lookOf compares the drawn
        // image, so the change must show on screen and not only in state.
        const bool on = tick % 2 == 1;
        EXPECT_EQ(emphasised(make), on);
        EXPECT_EQ(lookOf(make) != plainMake, on);
        EXPECT_FALSE(emphasised(save));
        // Both buttons must stay drawn and uncovered in every phase, so the blink never hides or
        // covers a button.
        EXPECT_TRUE(drawnAndOnTop(make));
        EXPECT_TRUE(drawnAndOnTop(save));
        EXPECT_EQ(make->text(), "Make New Server");
    }

    // A click lands on Make New Server in either phase and makes a server.
    for (const bool phase : {true, false}) {
        SCOPED_TRACE(phase);
        // Clearing the selection returns to the phase where Make New Server is next.
        w->ServersList->clearSelection();  // back to "no server selected"
        // One more tick brings the button into the phase this pass needs.
        if (emphasised(make) != phase)
            w->FirstRunTimer_Action();
        ASSERT_EQ(emphasised(make), phase);
        const int before = serverCount();
        EXPECT_TRUE(clickReaches(make));
        EXPECT_EQ(serverCount(), before + 1);
    }

    // A record is shown: Make New Server is no longer next; an edit makes Save next.
    w->efName->setText("");
    w->FirstRunTimer_Action();
    EXPECT_FALSE(emphasised(make));
    EXPECT_TRUE(emphasised(save));
    EXPECT_TRUE(drawnAndOnTop(save));
    // Cancel takes Save out of the blink; an edit and a tick bring it back.
    w->pbCancel_Action();
    w->FirstRunTimer_Action();
    EXPECT_FALSE(emphasised(save));
    w->efName->setText("");
    w->FirstRunTimer_Action();
    EXPECT_TRUE(emphasised(save));

    // Save takes a click in either phase: refused in the plain one (no
    // name), the first-run set-up ends in the emphasised one.
    w->FirstRunTimer_Action();
    ASSERT_FALSE(emphasised(save));
    dialogs().clear();
    EXPECT_TRUE(clickReaches(save));
    // The name is still empty, so the save is refused.
    EXPECT_EQ(dialogs().messages, QStringList{"Please enter a name for the server."});
    w->efName->setText("Mine");
    w->efURL->setText("news.mine.example");
    // A tick makes Save emphasised again; the save goes through and shows only the queue message,
    // since the row still has port 119 with SSL off.
    w->FirstRunTimer_Action();
    ASSERT_TRUE(emphasised(save));
    dialogs().clear();
    EXPECT_TRUE(clickReaches(save));
    EXPECT_EQ(dialogs().messages,
              QStringList{"Now, you need to import an NZB file with the Import button on the Queue window."});
    closeAll();
    EXPECT_FALSE(Servers::isOpen());
}
