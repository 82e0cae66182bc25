// The server set-up window: its opening, list, editor, edit menu and layout.
#include "ServersFixture.h"

#include "download/window/Downloader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace {

// Adds nothing to ServersFixture; it only names these tests' suite.
class ServersWindowTest : public ServersFixture {};

}  // namespace

// The names are added out of order and with mixed case, so the list's order shows how the window
// sorts.
TEST_F(ServersWindowTest, OpensWithTheServersInNameOrderAndNothingSelected)
{
    const qint64 beta = addServer("beta");
    addServer("alpha");
    addServer("Zulu");
    const qint64 alpha = addServer("Alpha");
    Servers* w = open();

    EXPECT_EQ(w->windowTitle(), "Setup News Servers");
    // By character code: capitals first.
    EXPECT_EQ(listed(w), (QStringList{"Alpha", "Zulu", "alpha", "beta"}));
    // rowIdText reads the hidden ID column, which ties each list row to its row in the table.
    EXPECT_EQ(Servers::rowIdText(rowNamed(w, "Alpha")), QString::number(alpha));
    EXPECT_EQ(Servers::rowIdText(rowNamed(w, "beta")), QString::number(beta));
    EXPECT_TRUE(w->ServersList->isColumnHidden(Servers::IdColumn));
    EXPECT_EQ(w->ServersList->headerItem()->text(0), "Servers");

    EXPECT_EQ(w->selectedRow(), nullptr);
    EXPECT_TRUE(editorsEnabled(w, false));
    EXPECT_TRUE(editorsEmpty(w));
    // With nothing selected, Make New Server is the only one of the three buttons that is on.
    EXPECT_EQ(buttons(w), std::make_tuple(false, false, true));
    EXPECT_TRUE(w->pbDelete->isEnabled());
    EXPECT_TRUE(w->ServersList->isEnabled());
    EXPECT_EQ(w->efPassword->echoMode(), QLineEdit::Normal);  // the password is shown as typed
    EXPECT_TRUE(dialogs().messages.isEmpty());
}

// The prompt runs only in the first case, a first run with an empty table; the interval is 1000
// whether or not the timer runs.
TEST_F(ServersWindowTest, TheFirstRunPromptRunsOnlyOnAFirstRunWithoutServers)
{
    struct Case {
        bool firstRun;
        bool withServer;
        bool prompt;
    };
    for (const Case c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
        SCOPED_TRACE(testing::Message() << "first run " << c.firstRun << ", server " << c.withServer);
        // The table is emptied before each case so withServer alone decides whether a server
        // exists.
        conn.exec(QStringLiteral("Delete from Servers"));
        if (c.withServer)
            addServer("One");
        Code::FirstRun = c.firstRun;
        Servers* w = open();
        EXPECT_EQ(w->FirstRunTimer->isActive(), c.prompt);
        EXPECT_EQ(w->FirstRunTimer->interval(), 1000);
        EXPECT_TRUE(editorsEnabled(w, false));
        // Closing and delivering the deferred deletion makes the next open() build a new window
        // that reads the table and flags again.
        w->close();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(Servers::isOpen());
    }
}

// A second open() returns the same object with its list, selection, edit and prompt timer as they
// were.
TEST_F(ServersWindowTest, AskingForTheOpenWindowKeepsItsState)
{
    Code::FirstRun = true;
    Servers* w = open();
    ASSERT_TRUE(w->FirstRunTimer->isActive());
    addServer("Three");  // not listed until the window opens afresh
    w->pbMakeNewServer_Action();
    select(w, "New Server");
    w->efName->setText("Changed");

    Servers* again = open();
    EXPECT_EQ(again, w);
    EXPECT_EQ(listed(w), (QStringList{"New Server"}));
    EXPECT_EQ(w->selectedRow()->text(0), "New Server");
    EXPECT_EQ(w->efName->text(), "Changed");
    // The timer keeps running although a row now exists, since the first-run test is made only
    // when the window opens.
    EXPECT_TRUE(w->FirstRunTimer->isActive());
}

TEST_F(ServersWindowTest, ClosingDropsUnsavedEditsWithoutAQuestion)
{
    const qint64 id = addServer("One");
    Servers* w = open();
    select(w, "One");
    w->efName->setText("Edited");
    // Closing with a pending edit asks nothing and writes nothing.
    w->close();
    // Delivering the deferred deletion destroys the window so isOpen is false and the next open()
    // builds a new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Servers::isOpen());
    EXPECT_TRUE(dialogs().messages.isEmpty());
    EXPECT_EQ(stored(id).text("Name"), "One");

    w = open();
    EXPECT_EQ(listed(w), QStringList{"One"});
    EXPECT_EQ(w->selectedRow(), nullptr);
    EXPECT_EQ(buttons(w), std::make_tuple(false, false, true));
}

TEST_F(ServersWindowTest, ADatabaseThatCannotBeOpenedLeavesAnEmptyUsableWindow)
{
    addServer("One");
    // The path points into a folder that does not exist, so the window cannot open the database.
    Code::fGlobalDB = testHome() + "/missing/Quorvane-64.sqlite";
    Servers* w = open();
    EXPECT_EQ(dialogs().messages, QStringList{"Can't open Quorvane-64.sqlite database file."});
    EXPECT_EQ(w->ServersList->topLevelItemCount(), 0);
    EXPECT_TRUE(editorsEnabled(w, false));
    EXPECT_EQ(buttons(w), std::make_tuple(false, false, true));

    // Nothing can be made or deleted, and nothing breaks.
    w->pbMakeNewServer_Action();
    EXPECT_EQ(w->ServersList->topLevelItemCount(), 0);
    w->pbDelete_Action();
    EXPECT_EQ(dialogs().messages.last(), "There are no servers to delete.");
    EXPECT_EQ(dialogs().messages.size(), 2);
}

TEST_F(ServersWindowTest, SelectingARowShowsItsStoredValues)
{
    struct Case {
        QString ssl;
        int index;
        QString active;
        bool activeTicked;
        QVariant port;
        QString portText;
    };
    // SSL text maps to list index: "off" 0, "v3" 1, "v2 or 3" 2, "v2" 3, "v1" 4, while the empty
    // text and "tls" fall back to 0. Only the exact text "y" ticks Active, so "yes" and "" leave
    // it unticked.
    const Case cases[] = {
        {"off", 0, "y", true, 119, "119"},
        {"v3", 1, "n", false, 563, "563"},
        {"v2 or 3", 2, "", false, "abc", "abc"},  // stored as typed, shown as stored
        {"v2", 3, "yes", false, 443, "443"},
        {"v1", 4, "y", true, 80, "80"},
        {"", 0, "y", true, 119, "119"},
        {"tls", 0, "y", true, 119, "119"},
    };
    for (const Case& c : cases) {
        ServerRow r;
        r.name = "S" + c.ssl;
        r.url = "news." + QString::number(&c - cases) + ".example";
        r.user = " me ";
        r.password = "p|w'd";
        r.connections = "x4";
        r.ssl = c.ssl;
        r.active = c.active;
        // SetGroup is stored as the opposite of Active being "y", so the two boxes are checked
        // independently.
        r.setGroup = c.active == "y" ? "n" : "y";
        r.port = c.port;
        addServer(r);
    }
    Servers* w = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ssl.toStdString());
        select(w, "S" + c.ssl);
        EXPECT_EQ(w->efName->text(), "S" + c.ssl);
        EXPECT_EQ(w->efURL->text(), "news." + QString::number(&c - cases) + ".example");
        EXPECT_EQ(w->efUserName->text(), " me ");
        EXPECT_EQ(w->efPassword->text(), "p|w'd");
        EXPECT_EQ(w->efConnections->text(), "x4");
        EXPECT_EQ(w->efPort->text(), c.portText);
        EXPECT_EQ(w->pmSSL->currentIndex(), c.index);
        EXPECT_EQ(w->boxActive->isChecked(), c.activeTicked);
        EXPECT_EQ(w->boxSetGroup->isChecked(), c.active != "y");
        EXPECT_TRUE(editorsEnabled(w, true));
        // A change of selection alone never counts as an edit.
        EXPECT_EQ(buttons(w), std::make_tuple(false, false, true));
        // TextLoading is false once the values are in the editors, so filling them is never
        // counted as an edit.
        EXPECT_FALSE(w->TextLoading);
    }
}

TEST_F(ServersWindowTest, EveryEditorMarksTheRecordChangedAndCancelBringsBackTheStoredValues)
{
    ServerRow r;
    r.name = "One";
    r.ssl = "v3";
    addServer(r);
    Servers* w = open();
    // Each edit on its own must turn Save and Cancel on and Make New Server off, and Cancel must
    // bring every stored value back. The SSL edit picks index 0 because the stored "v3" shows as
    // index 1.
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"name", [&] { w->efName->setText("Other"); }},
        {"url", [&] { w->efURL->setText("news.other.example"); }},
        {"user", [&] { w->efUserName->setText("u"); }},
        {"password", [&] { w->efPassword->setText("p"); }},
        {"connections", [&] { w->efConnections->setText("9"); }},
        {"port", [&] { w->efPort->setText("563"); }},
        {"ssl", [&] { w->pmSSL->setCurrentIndex(0); }},
        {"active", [&] { w->boxActive->setChecked(false); }},
        {"set group", [&] { w->boxSetGroup->setChecked(false); }},
    };
    select(w, "One");
    for (const auto& [what, edit] : edits) {
        SCOPED_TRACE(what);
        edit();
        EXPECT_EQ(buttons(w), std::make_tuple(true, true, false));
        w->pbCancel_Action();
        EXPECT_EQ(buttons(w), std::make_tuple(false, false, true));
        EXPECT_EQ(w->efName->text(), "One");
        EXPECT_EQ(w->efURL->text(), "news.test.example");
        EXPECT_EQ(w->efUserName->text(), "");
        EXPECT_EQ(w->efPort->text(), "119");
        EXPECT_EQ(w->pmSSL->currentIndex(), 1);
        EXPECT_TRUE(w->boxActive->isChecked());
        EXPECT_TRUE(w->boxSetGroup->isChecked());
    }

    // Typing the old value back is still a change.
    w->efName->setText("Onex");
    // Typing the stored text back does not undo the change, since the window does not compare the
    // editors with the stored row.
    w->efName->setText("One");
    EXPECT_EQ(buttons(w), std::make_tuple(true, true, false));
}

TEST_F(ServersWindowTest, EscapeFirstClosesAnOpenListAndOnlyTheNextOneCancels)
{
    Servers* w = open();
    w->show();
    QApplication::setActiveWindow(w);
    // The click makes a new server and selects it, so there is an editor to type into.
    w->pbMakeNewServer->click();
    w->efName->setFocus();
    w->efName->selectAll();
    QTest::keyClicks(w->efName, "Mine");
    ASSERT_EQ(buttons(w), std::make_tuple(true, true, false));

    // The SSL list, open as a click leaves it. The window system hands the
    // key to the list's own window, not to the window beneath it.
    w->pmSSL->setFocus();
    w->pmSSL->showPopup();
    QWidget* list = QApplication::activePopupWidget();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->windowHandle(), nullptr);
    // The key goes to the popup's own window, where it closes the list without touching the
    // pending edit.
    QTest::keyClick(list->windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(w->efName->text(), "Mine");
    EXPECT_EQ(buttons(w), std::make_tuple(true, true, false));

    // The window keeps the keyboard under X; the offscreen platform leaves
    // it with the closed list.
    QApplication::setActiveWindow(w);
    // With the list closed, Escape on the window acts as Cancel and brings back the stored name
    // "New Server".
    QTest::keyClick(w->windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(w->efName->text(), "New Server");
    EXPECT_EQ(buttons(w), std::make_tuple(false, false, true));
}

// Choosing another row drops the pending edit without a question and writes nothing.
TEST_F(ServersWindowTest, AnotherSelectionDropsPendingChangesAndNoSelectionEmptiesTheEditor)
{
    const qint64 one = addServer("One");
    addServer("Two");
    Servers* w = open();
    select(w, "One");
    w->efName->setText("Changed");
    select(w, "Two");
    EXPECT_TRUE(dialogs().messages.isEmpty());
    EXPECT_EQ(w->efName->text(), "Two");
    EXPECT_EQ(buttons(w), std::make_tuple(false, false, true));
    EXPECT_EQ(stored(one).text("Name"), "One");

    // A pending SSL change is dropped too: clearing the selection empties and disables the editor
    // and puts the list back at index 0.
    w->pmSSL->setCurrentIndex(3);
    w->ServersList->clearSelection();
    EXPECT_TRUE(editorsEmpty(w));
    EXPECT_TRUE(editorsEnabled(w, false));
    EXPECT_EQ(buttons(w), std::make_tuple(false, false, true));
}

// A row deleted from the table after the window opened is still listed, but selecting it shows an
// empty, disabled editor.
TEST_F(ServersWindowTest, ARowThatIsGoneShowsNoRecord)
{
    const qint64 gone = addServer("Gone");
    addServer("Kept");
    Servers* w = open();
    conn.exec(QStringLiteral("Delete from Servers where ID=?"), {gone});
    select(w, "Gone");
    EXPECT_TRUE(editorsEmpty(w));
    EXPECT_TRUE(editorsEnabled(w, false));
    EXPECT_FALSE(w->TextLoading);
    select(w, "Kept");
    EXPECT_EQ(w->efName->text(), "Kept");
}

TEST_F(ServersWindowTest, TheEditMenuCutsCopiesAndPastesInEveryField)
{
    addServer("One");
    Servers* w = open();
    QMenu menu;
    // The menu offers Cut, Copy and Paste in that order.
    EXPECT_TRUE(w->Event_ConstructContextualMenu(&menu));
    QStringList items;
    for (QAction* a : menu.actions())
        items << a->text();
    EXPECT_EQ(items, (QStringList{"Cut", "Copy", "Paste"}));

    select(w, "One");
    QClipboard* clip = QGuiApplication::clipboard();
    // In "news.test.example" the four characters from position 5 are "test".
    w->efURL->setSelection(5, 4);  // "test"
    EXPECT_TRUE(w->efURL_ContextualMenuAction("Copy"));
    EXPECT_EQ(clip->text(), "test");
    EXPECT_EQ(buttons(w), std::make_tuple(false, false, true));

    w->efConnections->selectAll();
    EXPECT_TRUE(w->efConnections_ContextualMenuAction("Cut"));
    // The stored connections value 2 is the whole text, so the cut takes "2" and empties the
    // field.
    EXPECT_EQ(clip->text(), "2");
    EXPECT_EQ(w->efConnections->text(), "");
    EXPECT_EQ(buttons(w), std::make_tuple(true, true, false));  // a cut is an edit

    w->efPassword->setText("abcdef");
    w->efPassword->setSelection(2, 2);
    // The selection from 2 of length 2 covers "cd", which the pasted "2" replaces, giving "ab2ef".
    EXPECT_TRUE(w->efPassword_ContextualMenuAction("Paste"));
    EXPECT_EQ(w->efPassword->text(), "ab2ef");
    w->efPassword->setSelection(0, 2);
    EXPECT_TRUE(w->efPassword_ContextualMenuAction("Cut"));
    EXPECT_EQ(clip->text(), "ab");
    EXPECT_EQ(w->efPassword->text(), "2ef");
    // An action name the window does not know still returns true and leaves the field unchanged.
    EXPECT_TRUE(w->efName_ContextualMenuAction("Something else"));
    EXPECT_EQ(w->efName->text(), "One");
}

TEST_F(ServersWindowTest, ActivationRepaintsOnlyAnOpenDownloader)
{
    Servers* w = open();
    QEvent change(QEvent::ActivationChange);
    QApplication::sendEvent(w, &change);
    // Activation with no Downloader open does not create one.
    EXPECT_FALSE(Downloader::isOpen());

    Downloader::instance();
    ASSERT_TRUE(Code::DownloaderOpen);
    QApplication::sendEvent(w, &change);
    EXPECT_TRUE(Downloader::isOpen());
}

// The body cannot shrink below 554 by 305. Growing the window by 100 by 50 grows the body by the
// same amount: controls held to the bottom, such as the server offer button, move down 50 from 270
// to 320, and the first separator stretches to the body's width less 10, 644.
TEST_F(ServersWindowTest, ControlsFollowTheEdgesTheyAreHeldTo)
{
    Servers* w = open();
    QApplication::processEvents();
    QWidget* body = w->ServersList->parentWidget();
    EXPECT_EQ(body->minimumSize(), QSize(554, 305));
    ASSERT_EQ(body->size(), QSize(554, 305));
    // After the opening's adjustments.
    EXPECT_EQ(w->pbServerOffer->geometry(), QRect(35, 270, 208, 20));
    EXPECT_EQ(w->pmSSL->geometry().top(), 107);
    EXPECT_EQ(w->pbCancel->width(), 60);

    const QSize grown = w->size() + QSize(100, 50);
    w->resize(grown);
    QApplication::processEvents();
    ASSERT_EQ(body->size(), QSize(654, 355));
    EXPECT_EQ(w->ServersList->geometry(), QRect(5, 5, 256, 238));
    EXPECT_EQ(w->efName->geometry(), QRect(355, 6, 266, 20));
    EXPECT_EQ(w->pbSaveChanges->geometry().topLeft(), QPoint(566, 171));
    EXPECT_EQ(w->pbServerOffer->geometry(), QRect(35, 320, 208, 20));
    EXPECT_EQ(w->Separator2->geometry().topLeft(), QPoint(269, 255));
    EXPECT_EQ(w->pbSecurityOffer->geometry().topLeft(), QPoint(411, 320));
    EXPECT_EQ(w->Separator1->geometry(), QRect(5, 249, 644, 9));

    w->resize(100, 100);
    QApplication::processEvents();
    // Shrinking below the minimum leaves the body at 554 by 305.
    EXPECT_EQ(body->size(), QSize(554, 305));
}
