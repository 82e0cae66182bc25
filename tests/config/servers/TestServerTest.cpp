// The news-server test console against the loopback news server.
#include "ServersFixture.h"

#include "config/servers/TestServer.h"
#include "support/NntpServer.h"
#include "support/Wait.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

namespace {

const QString kNote =
    "For commands that return more than one line of data, such as the Help command, make sure to wait for the dot "
    "on a line by itself, which indicates that the server is done sending data.";
// The log after the opening: the note, its CR LF, the entry's CR, "Ready." and its CR.
const QString kOpened = kNote + "\n\nReady.\n";

// Each test works on the one shared console that console() returns; the helpers below only read
// its widgets, log and public state, and logOn drives it through a real logon.
class TestServerTest : public ServersFixture {
protected:
    // Clears the trusted certificates after every test, so the CA that the TLS test trusts does
    // not carry over to a test where the untrusted server must stay untrusted.
    void TearDown() override { platform::NewsSocket::setTrustedCertificates({}); }

    // A Servers row for a loopback server.
    qint64 addLoopback(const QString& name, quint16 port, const QString& ssl = "off", const QString& user = {},
                       const QString& password = {})
    {
        // Only the name, address, port, SSL mode and credentials are set; every other column keeps
        // ServerRow's defaults.
        ServerRow r;
        r.name = name;
        r.url = "127.0.0.1";
        r.port = port;
        r.ssl = ssl;
        r.user = user;
        r.password = password;
        // The returned ID is what the popup stores as item data and what a test can delete the row
        // by.
        return addServer(r);
    }
    TestServer* console()
    {
        // The closing test expects a fresh, disconnected console from this after the old one was
        // closed; showing it puts the opening note and Ready. into the log.
        TestServer* c = TestServer::instance();
        c->show();
        return c;
    }
    static QStringList items(TestServer* c)
    {
        QStringList names;
        for (int i = 0; i < c->pmServers->count(); ++i)
            names << c->pmServers->itemText(i);
        return names;
    }
    static bool connectedArrangement(TestServer* c)
    {
        // Connected means Connect is off while Disconnect, the command field and Send are on;
        // disconnectedArrangement is the exact inverse of these four, so a state where only some
        // have flipped matches neither.
        return !c->pbConnect->isEnabled() && c->pbDisconnect->isEnabled() && c->efCommand->isEnabled()
            && c->pbSend->isEnabled();
    }
    static bool disconnectedArrangement(TestServer* c)
    {
        return c->pbConnect->isEnabled() && !c->pbDisconnect->isEnabled() && !c->efCommand->isEnabled()
            && !c->pbSend->isEnabled();
    }
    // An empty field also counts as selected, since both texts are then empty.
    static bool commandSelected(TestServer* c) { return c->efCommand->selectedText() == c->efCommand->text(); }
    static bool logEndsWith(TestServer* c, const QString& tail) { return c->logText().endsWith(tail); }
    // Connects and waits until the logon has reached the connected arrangement.
    static void logOn(TestServer* c)
    {
        c->pbConnect_Action();
        // ASSERT_TRUE in a void helper returns only from the helper, so the calling test goes on;
        // the log is printed to show where the logon stopped.
        ASSERT_TRUE(waitUntil([&] { return connectedArrangement(c); })) << c->logText().toStdString();
    }
};

}  // namespace

TEST_F(TestServerTest, WithoutServersThePopupIsEmptyAndConnectAsksForOne)
{
    TestServer* c = console();
    EXPECT_EQ(c->windowTitle(), "Test Server");
    EXPECT_EQ(c->pmServers->count(), 0);  // not even "No Servers"
    EXPECT_EQ(c->logText(), kOpened);
    EXPECT_TRUE(disconnectedArrangement(c));
    EXPECT_TRUE(c->pmServers->isEnabled() && c->pbHelp->isEnabled());

    // With no servers, Connect only shows the message: the log is untouched and State stays empty.
    c->pbConnect_Action();
    EXPECT_EQ(dialogs().messages, QStringList{"Please enter a news server."});
    EXPECT_EQ(c->logText(), kOpened);
    EXPECT_TRUE(c->State.isEmpty());
}

TEST_F(TestServerTest, ListsEveryServerByNameAndLoadsTheFirst)
{
    // Four rows, one of them inactive and two whose names differ only in case, show that the popup
    // lists all of them in the order below and loads the first item's row.
    addServer("beta");
    ServerRow inactive;
    inactive.name = "alpha";
    inactive.active = "n";
    addServer(inactive);
    addServer("Zulu");
    ServerRow first;
    first.name = "Alpha";
    first.url = "127.0.0.1";
    first.port = 9119;
    first.user = "me";
    first.password = "pw";
    first.ssl = "v1";
    const qint64 firstId = addServer(first);
    TestServer* c = console();
    EXPECT_EQ(items(c), (QStringList{"Alpha", "Zulu", "alpha", "beta"}));
    EXPECT_EQ(c->pmServers->currentIndex(), 0);
    EXPECT_EQ(c->pmServers->itemData(0).toLongLong(), firstId);
    EXPECT_EQ(c->TheServerID, firstId);
    EXPECT_EQ(c->TheServerURL, "127.0.0.1");
    EXPECT_EQ(c->TheServerUsername, "me");
    EXPECT_EQ(c->TheServerPassword, "pw");
    EXPECT_EQ(c->TheServerPort, 9119);
    // The stored "v1" becomes code 3, as the table in the next test also expects.
    EXPECT_EQ(c->TheServerSSL, 3);

    // Changing the popup's index alone reloads the TheServer fields; no Connect is needed.
    c->pmServers->setCurrentIndex(2);  // the inactive one can be chosen too
    // A row given only a name and an active flag carries this address and the code 999, which the
    // next test shows means no SSL.
    EXPECT_EQ(c->TheServerURL, "news.test.example");
    EXPECT_EQ(c->TheServerSSL, 999);
}

TEST_F(TestServerTest, TheStoredSSLModeDecidesTheSocketAndTheConnectLine)
{
    // Each case pairs a stored ssl string with the code the console derives and the words of its
    // Connecting line; strings outside the table, such as "tls" or an empty one, fall to 999.
    struct Case {
        QString ssl;
        qint64 code;
        const char* words;
    };
    const Case cases[] = {
        {"off", 999, "without SSL"},      {"", 999, "without SSL"},    {"tls", 999, "without SSL"},
        {"v3", 2, "with SSL v3"},         {"v2 or 3", 1, "with SSL v2 or v3"},
        {"v2", 0, "with SSL v2"},         {"v1", 3, "with SSL v1"},
    };
    const quint16 port = 1;  // nobody answers there; only the set-up is looked at
    for (const Case& cs : cases)
        addLoopback("S" + QString::number(&cs - cases), port, cs.ssl);
    TestServer* c = console();
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.ssl.toStdString());
        c->pmServers->setCurrentIndex(static_cast<int>(&cs - cases));
        EXPECT_EQ(c->TheServerSSL, cs.code);
        // Connect is pressed once per case with no Disconnect in between; each press must log its
        // own Connecting line and set up News for that row's mode.
        c->pbConnect_Action();
        EXPECT_TRUE(logEndsWith(c, QString("-->Connecting to 127.0.0.1 %1...\n").arg(cs.words)));
        // secure() is true exactly for codes other than 999, and connectionType is only checked
        // then.
        EXPECT_EQ(c->News->secure(), cs.code != 999);
        if (cs.code != 999) {
            EXPECT_EQ(c->News->connectionType(), cs.code);
        }
        EXPECT_EQ(c->State, "connect");
    }
}

TEST_F(TestServerTest, WithoutAUserNameTheGreetingAloneConnects)
{
    NntpServer server;
    ASSERT_TRUE(server.start());
    addLoopback("Plain", server.port());
    TestServer* c = console();
    logOn(c);
    EXPECT_EQ(c->logText(), kOpened + "-->Connecting to 127.0.0.1 without SSL...\n" + server.greeting.trimmed()
                                + "\n\nReady.\n");
    // A row without a user name sends no AUTHINFO, so the server gets no command; the Connecting
    // line is followed by the trimmed greeting, a blank line and Ready.
    EXPECT_TRUE(server.commands.isEmpty());
    EXPECT_EQ(c->State, "connect");
    EXPECT_TRUE(commandSelected(c));
}

TEST_F(TestServerTest, LogsOnSendsCommandsAndSignsOff)
{
    NntpServer server;
    server.user = "me";
    server.password = "s3cret pass";
    ASSERT_TRUE(server.start());
    addLoopback("Auth", server.port(), "off", "me", "s3cret pass");
    TestServer* c = console();
    logOn(c);
    EXPECT_EQ(c->logText(), kOpened + "-->Connecting to 127.0.0.1 without SSL...\n" + server.greeting.trimmed()
                                + "\n\n-->Sending username...\n381 Password required\n\n-->Sending password...\n"
                                  "281 Authentication accepted\n\nReady.\n");
    EXPECT_EQ(server.commands, (QList<QByteArray>{"AUTHINFO USER me", "AUTHINFO PASS s3cret pass"}));
    // The password reaches the server, but the log only says "Sending password".
    EXPECT_FALSE(c->logText().contains("s3cret"));

    c->efCommand->setText("GROUP alt.test");
    c->pbSend_Action();
    // Send logs the command at once and keeps the field's text; the reply arrives later.
    EXPECT_TRUE(logEndsWith(c, "-->Sending command GROUP alt.test...\n"));
    EXPECT_EQ(c->efCommand->text(), "GROUP alt.test");
    // Deselecting here lets the wait below show that the reply's arrival selects the field again.
    c->efCommand->deselect();
    ASSERT_TRUE(waitUntil([&] { return logEndsWith(c, "211 0 1 0 alt.test\n\n"); }));
    EXPECT_TRUE(commandSelected(c));
    EXPECT_EQ(c->State, "sent command");

    // Disconnect sends Quit and sets State to "sent quit"; the controls flip only once the 205
    // reply arrives.
    c->pbDisconnect_Action();
    EXPECT_TRUE(logEndsWith(c, "-->Signing off...\n"));
    EXPECT_EQ(c->State, "sent quit");
    ASSERT_TRUE(waitUntil([&] { return disconnectedArrangement(c); }));
    EXPECT_TRUE(logEndsWith(c, "205 Bye\n\n"));
    EXPECT_EQ(server.commands.last(), "Quit");

    // A new Connect starts the logon again.
    logOn(c);
    // Each logon opens a new socket, so the server counts two connections.
    EXPECT_EQ(server.connections, 2);
}

TEST_F(TestServerTest, ARefusedLogonStillEndsInTheConnectedArrangement)
{
    NntpServer server;
    server.user = "me";
    server.password = "right";
    ASSERT_TRUE(server.start());
    addLoopback("Auth", server.port(), "off", "me", " right");  // sent as stored, blank included
    TestServer* c = console();
    logOn(c);
    EXPECT_EQ(server.commands.last(), "AUTHINFO PASS  right");
    // A 481 refusal still ends in Ready., and logOn's wait has shown the connected controls.
    EXPECT_TRUE(logEndsWith(c, "481 Authentication failed\n\nReady.\n"));
}

TEST_F(TestServerTest, RepliesSplitAcrossDataEventsAreLoggedPieceByPiece)
{
    NntpServer server;
    // The 42-byte greeting in 24-byte pieces arrives as "200 a greeting that arri" and then the
    // remaining 18 bytes.
    server.greeting = "200 a greeting that arrives in two parts\r\n";
    server.chunkSize = 24;
    server.chunkDelayMs = 5;
    ASSERT_TRUE(server.start());
    addLoopback("Split", server.port(), "off", "me", "pw");
    TestServer* c = console();
    // Each piece goes out once the console has taken the one before in a
    // data event of its own, however slowly the machine runs.
    int taken = 0;
    QObject scope;  // ends the test's own connections with the test
    QObject::connect(c->News, &platform::NewsSocket::dataAvailable, &scope, [&] { ++taken; });
    server.nextPieceWhen = [&] { return taken >= server.piecesSent; };
    logOn(c);
    // One step per data event: the greeting's second half is taken as the
    // reply to AUTHINFO USER, and each piece of a later reply connects again.
    ASSERT_TRUE(waitUntil([&] { return c->logText().count("Ready.") == 4; })) << c->logText().toStdString();
    EXPECT_EQ(server.commands, (QList<QByteArray>{"AUTHINFO USER me", "AUTHINFO PASS pw"}));
    // Traced: the first greeting piece is taken as the whole greeting and the user name goes out;
    // the second piece is taken as the reply to it and the password goes out; "381 Password
    // required" (23 bytes) fits one piece and is taken as the reply to the password, so Ready.
    // follows; the 29-byte 281 reply comes as 24 bytes plus "ted", each piece followed by Ready.,
    // which makes four Ready. lines with the opening one.
    EXPECT_EQ(c->logText(), kOpened + "-->Connecting to 127.0.0.1 without SSL...\n"
                                      "200 a greeting that arri\n-->Sending username...\n"
                                      "ves in two parts\n\n-->Sending password...\n"
                                      "381 Password required\n\nReady.\n"
                                      "281 Authentication accep\nReady.\n"
                                      "ted\n\nReady.\n");

    // The command field is selected again after every piece of a long reply.
    int events = 0;
    int selections = 0;
    // The check is queued, so it runs after the console has handled the same data event;
    // deselecting then makes every later piece show its own reselection.
    QObject::connect(c->News, &platform::NewsSocket::dataAvailable, &scope, [&] {
        ++events;
        QMetaObject::invokeMethod(
            &scope,
            [&] {
                selections += commandSelected(c) ? 1 : 0;
                c->efCommand->deselect();
            },
            Qt::QueuedConnection);
    });
    // 181 bytes in pieces of 60 come as 60, 60, 60 and 1: four pieces and four data events.
    server.chunkSize = 60;
    c->efCommand->setText("HELP");
    c->efCommand->deselect();
    const int before = server.piecesSent;
    c->pbSend_Action();
    // Every piece has gone out and been taken.
    ASSERT_TRUE(waitUntil([&] { return server.quiet() && taken == server.piecesSent && logEndsWith(c, "\n\n"); }))
        << c->logText().toStdString();
    runEventsFor(20);  // the queued looks at the selection
    EXPECT_EQ(server.piecesSent - before, 4);  // the 181 bytes of the reply in pieces of 60
    EXPECT_EQ(events, 4);
    EXPECT_EQ(selections, events);
    // Each line of the multi-line reply is logged on a line of its own.
    EXPECT_TRUE(c->logText().contains("-->Sending command HELP...\n100 Help text follows\nARTICLE <message-id>\nAUTHINFO USER n\n"));
}

TEST_F(TestServerTest, TlsWithATrustedCertificateLogsOn)
{
    const TestCertificates& certs = TestCertificates::get();
    ASSERT_TRUE(certs.ok()) << certs.error.toStdString();
    // Trusting the test CA lets the handshake with the TLS server succeed; TearDown clears it
    // again.
    platform::NewsSocket::setTrustedCertificates({certs.ca});
    NntpServer server;
    server.user = "me";
    server.password = "pw";
    ASSERT_TRUE(server.start(true));
    // "v2 or 3" is mode code 1, logged as "with SSL v2 or v3".
    addLoopback("Secure", server.port(), "v2 or 3", "me", "pw");
    TestServer* c = console();
    logOn(c);
    EXPECT_TRUE(c->logText().contains("-->Connecting to 127.0.0.1 with SSL v2 or v3...\n"));
    EXPECT_TRUE(logEndsWith(c, "281 Authentication accepted\n\nReady.\n"));
    // Both AUTHINFO commands went over the encrypted connection.
    EXPECT_EQ(server.commands.size(), 2);
}

TEST_F(TestServerTest, FailedConnectionsAreNotReported)
{
    const TestCertificates& certs = TestCertificates::get();
    ASSERT_TRUE(certs.ok()) << certs.error.toStdString();
    NntpServer dropping;
    dropping.dropOnConnect = true;
    NntpServer silent;
    silent.silent = true;
    NntpServer untrusted;  // its certificate authority is not trusted here
    ASSERT_TRUE(dropping.start() && silent.start() && untrusted.start(true));
    addLoopback("1 dropping", dropping.port());
    addLoopback("2 silent", silent.port());
    addLoopback("3 untrusted", untrusted.port(), "v3");
    TestServer* c = console();
    struct Case {
        NntpServer* server;
        const char* line;
    };
    const Case cases[] = {
        {&dropping, "-->Connecting to 127.0.0.1 without SSL...\n"},
        {&silent, "-->Connecting to 127.0.0.1 without SSL...\n"},
        {&untrusted, "-->Connecting to 127.0.0.1 with SSL v3...\n"},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.line);
        c->pmServers->setCurrentIndex(static_cast<int>(&cs - cases));
        c->pbConnect_Action();
        // Waiting until the server counts the connection shows that the attempt reached it; the
        // extra 150 ms gives the failure time to show up before the log is checked.
        ASSERT_TRUE(waitUntil([&] { return cs.server->connections == 1; }));
        runEventsFor(150);
        EXPECT_TRUE(logEndsWith(c, cs.line)) << c->logText().toStdString();
        // A failure leaves State at "connect", the disconnected controls and no message box.
        EXPECT_EQ(c->State, "connect");
        EXPECT_TRUE(disconnectedArrangement(c));
        EXPECT_TRUE(dialogs().messages.isEmpty());
    }
    // Connect can be pressed again.
    c->pbConnect_Action();
    ASSERT_TRUE(waitUntil([&] { return untrusted.connections == 2; }));
}

TEST_F(TestServerTest, ALostConnectionLeavesTheConsoleConnectedUntilDisconnect)
{
    NntpServer server;
    // The server drops the connection when it receives an ARTICLE command.
    server.dropOn = "ARTICLE";
    ASSERT_TRUE(server.start());
    addLoopback("Drops", server.port());
    TestServer* c = console();
    logOn(c);
    c->efCommand->setText("ARTICLE <gone@test>");
    c->pbSend_Action();
    ASSERT_TRUE(waitUntil([&] { return !c->News->isConnected(); }));
    runEventsFor(50);
    EXPECT_TRUE(logEndsWith(c, "-->Sending command ARTICLE <gone@test>...\n"));
    // The loss is not reported: the log ends with the command and the controls stay connected.
    EXPECT_TRUE(connectedArrangement(c));
    EXPECT_TRUE(dialogs().messages.isEmpty());

    // A command on the broken connection gets no reply; Disconnect ends the
    // exchange at once, since no server is left to answer it.
    c->efCommand->setText("HELP");
    c->pbSend_Action();
    c->pbDisconnect_Action();
    // Here Disconnect flips the controls at once, with no 205 reply to wait for.
    EXPECT_TRUE(disconnectedArrangement(c));
    EXPECT_TRUE(logEndsWith(c, "-->Sending command HELP...\n-->Signing off...\n"));
    logOn(c);
}

TEST_F(TestServerTest, AnotherServerIsUsedFromTheNextConnect)
{
    NntpServer first, second;
    ASSERT_TRUE(first.start() && second.start());
    addLoopback("A", first.port());
    addLoopback("B", second.port());
    TestServer* c = console();
    logOn(c);
    // Choosing B while connected only reloads the TheServer fields; the open connection stays on
    // A, which receives MODE READER.
    c->pmServers->setCurrentIndex(1);
    EXPECT_EQ(c->TheServerPort, second.port());
    c->efCommand->setText("MODE READER");
    c->pbSend_Action();
    ASSERT_TRUE(waitUntil([&] { return logEndsWith(c, "posting prohibited\n\n"); }));
    EXPECT_EQ(first.commands, QList<QByteArray>{"MODE READER"});
    c->pbDisconnect_Action();
    ASSERT_TRUE(waitUntil([&] { return disconnectedArrangement(c); }));
    // Only the next logon reaches B, and A still counts its one connection.
    logOn(c);
    EXPECT_EQ(second.connections, 1);
    EXPECT_EQ(first.connections, 1);
}

TEST_F(TestServerTest, ReturnAndEnterSendTheLineOtherKeysEdit)
{
    NntpServer server;
    ASSERT_TRUE(server.start());
    addLoopback("Keys", server.port());
    TestServer* c = console();
    QApplication::setActiveWindow(c);
    logOn(c);

    c->efCommand->clear();
    c->pbSend_Action();  // an empty field sends a bare line end
    EXPECT_TRUE(logEndsWith(c, "-->Sending command ...\n"));
    ASSERT_TRUE(waitUntil([&] { return server.commands.size() == 1; }));
    EXPECT_EQ(server.commands, QList<QByteArray>{""});

    QTest::keyClicks(c->efCommand, "date");
    EXPECT_EQ(c->efCommand->text(), "date");
    EXPECT_EQ(server.commands.size(), 1);
    // Return and keypad Enter each send the field's text, which stays "date" after sending, so the
    // server gets the same command twice.
    QTest::keyClick(c->efCommand, Qt::Key_Return);
    QTest::keyClick(c->efCommand, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(waitUntil([&] { return server.commands.size() == 3; }));
    EXPECT_EQ(server.commands.mid(1), (QList<QByteArray>{"date", "date"}));
    // efCommand_KeyDown returns false for an ordinary key and for a carriage return alike; the
    // carriage return still sends the line, so a fourth command arrives.
    EXPECT_FALSE(c->efCommand_KeyDown("x"));
    EXPECT_FALSE(c->efCommand_KeyDown(QString(QChar(13))));
    ASSERT_TRUE(waitUntil([&] { return server.commands.size() == 4; }));
}

TEST_F(TestServerTest, TheLogKeepsAboutTenThousandCharacters)
{
    TestServer* c = console();
    c->efResponse->setPlainText(QString(9989, 'a'));
    c->WriteResponse("b");  // 9,989 + "b" + its line end: the limit is not passed
    ASSERT_EQ(c->logText().size(), 9991);
    // 9,990 + 20 + 1 would give 10,011 characters; once over the limit, the log loses as many
    // characters from its front as the entry has, here the 20 x's, not just the excess.
    c->efResponse->setPlainText(QString(20, 'x') + QString(9970, 'a'));
    const QString twenty = "twenty characters!!!";
    c->WriteResponse(twenty);
    EXPECT_EQ(c->logText().size(), 9991);
    EXPECT_EQ(c->logText(), QString(9970, 'a') + twenty + "\n");

    // Line ends count once, however the server wrote them.
    c->efResponse->setPlainText(QString(9995, 'a'));
    // "\r\n" and a lone "\r" each become one line end, so the entry counts as 8 characters: 9,995
    // + 9 is over the limit, and 8 a's are dropped, leaving 9,987.
    c->WriteResponse("ab\r\ncd\re\n");
    EXPECT_EQ(c->logText(), QString(9987, 'a') + "ab\ncd\ne\n\n");

    // An entry longer than the whole log replaces it.
    const QString big = QString(12000, 'z');
    c->WriteResponse(big);
    EXPECT_EQ(c->logText(), big + "\n");
    // Adding "next" drops only 4 characters from the front: 12,001 − 4 + 5 = 12,002, which is
    // still over the limit.
    c->WriteResponse("next");
    EXPECT_EQ(c->logText().size(), 12001 + 1);
    EXPECT_TRUE(logEndsWith(c, "z\nnext\n"));
}

TEST_F(TestServerTest, TheEditMenuActsOnTheLogAndTheCommandField)
{
    TestServer* c = console();
    QMenu menu;
    // The console's context menu offers exactly Cut, Copy and Paste, in that order.
    EXPECT_TRUE(c->Event_ConstructContextualMenu(&menu));
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions()[0]->text(), "Cut");
    EXPECT_EQ(menu.actions()[1]->text(), "Copy");
    EXPECT_EQ(menu.actions()[2]->text(), "Paste");

    QTextCursor sel(c->efResponse->document());
    sel.setPosition(0);
    sel.setPosition(4, QTextCursor::KeepAnchor);  // "For "
    c->efResponse->setTextCursor(sel);
    // Cut on the log removes the four selected characters and puts them on the clipboard.
    EXPECT_TRUE(c->efResponse_ContextualMenuAction("Cut"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "For ");
    EXPECT_EQ(c->logText(), kOpened.mid(4));

    // The field is enabled by hand because the console is not connected, and without a connection
    // the command field is disabled.
    c->efCommand->setEnabled(true);
    c->efCommand->setText("HEAD");
    c->efCommand->selectAll();
    // Paste replaces the whole selection with the clipboard; an unknown item still returns true.
    EXPECT_TRUE(c->efCommand_ContextualMenuAction("Paste"));
    EXPECT_EQ(c->efCommand->text(), "For ");
    EXPECT_TRUE(c->efCommand_ContextualMenuAction("Other"));
}

TEST_F(TestServerTest, AServerDeletedWhileTheConsoleIsOpenIsNotConnected)
{
    NntpServer server;
    ASSERT_TRUE(server.start());
    addLoopback("A", server.port());
    const qint64 b = addLoopback("B", server.port());
    TestServer* c = console();
    // The row is deleted behind the console's back: the popup still lists B, but Connect shows the
    // no-server message and no connection is made.
    conn.exec(QStringLiteral("Delete from Servers where ID=?"), {b});
    c->pmServers->setCurrentIndex(1);
    c->pbConnect_Action();
    EXPECT_EQ(dialogs().messages, QStringList{"Please enter a news server."});
    runEventsFor(30);
    EXPECT_EQ(server.connections, 0);
}

TEST_F(TestServerTest, ClosingTheWindowEndsTheConnectionWithoutQuit)
{
    NntpServer server;
    ASSERT_TRUE(server.start());
    addLoopback("A", server.port());
    TestServer* c = console();
    logOn(c);
    c->close();
    // Flushing deferred deletions lets the close finish before isOpen is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(TestServer::isOpen());
    ASSERT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
    // No Quit goes out on close; the server only sees the socket close.
    EXPECT_TRUE(server.commands.isEmpty());
    // The next request makes a fresh, disconnected console.
    EXPECT_TRUE(disconnectedArrangement(console()));
}
