// Socket errors, stalls, reconnection, the poll's timing and log-off.
#include "download/DownloadFixture.h"

#include <QFileInfo>
#include <QTcpServer>

namespace {

class Recovery : public DownloadTest {
protected:
    void SetUp() override
    {
        DownloadTest::SetUp();
        startDebugLog();
        platform::Clock::setSource(&clock);
    }
    FakeClock clock;
};

// A port on which nobody listens.
quint16 closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

}  // namespace

// The closed port keeps the connection from ever being made, so the test sets the state by hand:
// it starts the poll timer, marks the server "Connected" and calls tScan_Action itself.
TEST_F(Recovery, TheStallLimitIsMoreThanSixtyWholeSeconds)
{
    addServer("A", 1, "127.0.0.1", closedPort());
    Downloader* d = downloader();
    d->tScan[0]->start();
    d->aServers[0]->State = "Connected";
    d->SetDeadline(0);

    // 60.9 s is past sixty but short of sixty-one whole seconds, so this tick does not treat the
    // connection as stalled and its poll keeps running.
    clock.advance(60.9);
    d->tScan_Action(0);
    EXPECT_FALSE(d->aServers[0]->Stalled);
    EXPECT_TRUE(d->tScan[0]->isActive());

    // The deferred request runs at a tick.
    d->aCallGetNext[0] = true;
    d->tScan_Action(0);
    EXPECT_EQ(d->stState[0]->text(), "No parts queued.");
    EXPECT_TRUE(d->aCallGetNext[0]);  // asked again for the next tick

    // With StopFlag set and the clock now past sixty-one seconds, the stall check logs the
    // connection off instead of reconnecting: the poll stops and the row reads "Logged off".
    Code::StopFlag = true;
    clock.advance(0.2);  // 61.1 s
    d->tScan_Action(0);
    EXPECT_FALSE(d->tScan[0]->isActive());
    EXPECT_EQ(d->stState[0]->text(), "Logged off");
    EXPECT_TRUE(debugLog().contains("HandleStall(0): Logging off while stalled. StopFlag set."));
}

TEST_F(Recovery, AStalledArticleIsHandedBackAndTheConnectionReconnects)
{
    NntpServer server;
    // The fake server sends 40 bytes of the ARTICLE reply and then goes silent without closing, so
    // only the stall check can notice.
    server.stallOn = "ARTICLE";
    server.cutAfter = 40;
    ASSERT_TRUE(server.start());
    server.addArticle("s1", yencBody("s.bin"));
    addServer("A", 1, server, false, "", "", "n");
    Downloader* d = downloader();
    const PartPtr inWork = makePart("s1", 1, "s.bin");
    const PartPtr waiting = makePart("s2", 2, "s.bin");
    // Both parts go to connection 0: the first is taken into work, the second waits behind it.
    give(d, 0, inWork);
    give(d, 0, waiting);
    open(d, 0);
    ASSERT_TRUE(waitUntil([&] { return d->aServers[0]->State == "receiving article"; }));
    EXPECT_EQ(d->stState[0]->text(), "Receiving post");

    // 61 s with the article half received passes the stall limit, so this tick handles the stall.
    clock.advance(61);
    d->tScan_Action(0);
    // The part in work is given up (the only connection failed it), the
    // waiting part goes to the error stack uncounted, and the connection
    // starts again.
    EXPECT_EQ(d->stErrors[0]->text(), "1");
    EXPECT_FALSE(Code::aActiveParts.contains("s1"));
    EXPECT_EQ(Code::eStack.size(), 1u);
    EXPECT_EQ(Code::eStack.front(), waiting);
    EXPECT_TRUE(waiting->Errors.empty());
    EXPECT_EQ(d->aParts[0], nullptr);
    EXPECT_EQ(d->aServers[0]->State, "Connecting");
    EXPECT_EQ(d->stState[0]->text(), "Reconnecting");
    EXPECT_TRUE(d->aReconecting[0]);
    EXPECT_FALSE(d->aServers[0]->Stalled);
    // No bytes are left to read, so the partial reply cannot be taken for the start of the next
    // one.
    EXPECT_EQ(d->News[0]->bytesAvailable(), 0);
    // A second connection to the server shows that the reconnect really happened; aReconecting
    // clears once it is Connected again.
    ASSERT_TRUE(waitUntil([&] { return server.connections == 2 && d->aServers[0]->State == "Connected"; }));
    EXPECT_FALSE(d->aReconecting[0]);
    // The 40 bytes received never reach a part file.
    EXPECT_FALSE(QFileInfo::exists(partPath("s.bin-p00001.txt")));
}

TEST_F(Recovery, ADropMidArticleReleasesThePartOnceAndReconnects)
{
    NntpServer server;
    // Here the server closes the connection after 60 bytes instead of going silent, so the socket
    // error path, not the stall check, must hand the part back.
    server.dropOn = "ARTICLE";
    server.cutAfter = 60;
    ASSERT_TRUE(server.start());
    server.addArticle("d1", yencBody("d.bin", QByteArray(500, 'z')));
    addServer("A", 1, server, false, "", "", "n");
    // A second server is configured, and the dropped part is not given up: it goes back to the
    // error stack with one error entry, while staying listed among the active parts.
    addServer("B", 1, "127.0.0.1", closedPort());
    addFile(addNzb("n.nzb"), "d.bin", segments(1, "d"));
    queue();
    Downloader* d = downloader();
    const PartPtr p = makePart("d1", 1, "d.bin");
    give(d, 0, p);
    open(d, 0);
    // The release happens inside the socket error handler at an unknown moment, so the test waits
    // for the error stack to fill.
    ASSERT_TRUE(waitUntil([&] { return !Code::eStack.empty(); }));
    EXPECT_EQ(Code::eStack.back(), p);
    EXPECT_EQ(p->Errors, std::vector<qint64>{0});
    EXPECT_EQ(d->stErrors[0]->text(), "1");
    EXPECT_EQ(list()->cell(0, 4), "1");  // the queue's error count of the file
    EXPECT_TRUE(Code::aActiveParts.contains("d1"));
    EXPECT_FALSE(QFileInfo::exists(partPath("d.bin-p00001.txt")));
    const QString log = debugLog();
    EXPECT_TRUE(log.contains("News.Error(0): Server timeout. Calling Reconnect, and releasing part. Got "));
    EXPECT_TRUE(log.contains("char 5 = "));
    ASSERT_TRUE(waitUntil([&] { return server.connections >= 2 && d->aServers[0]->State == "Connected"; }));
    // After the reconnect the part is still on the stack exactly once, although both the drop and
    // the reconnect touch it.
    EXPECT_EQ(Code::eStack.size(), 1u);  // not released twice
}

TEST_F(Recovery, AWholeArticleFollowedByTheCloseIsSavedNotFetchedAgain)
{
    NntpServer server;
    server.dropOn = "ARTICLE";
    // The limit lies far beyond the article, so the whole reply, its closing dot line included,
    // goes out before the close; 40-byte chunks 10 ms apart spread it over many reads.
    server.cutAfter = 1 << 20;  // all of it, then the close
    server.chunkSize = 40;
    server.chunkDelayMs = 10;
    ASSERT_TRUE(server.start());
    const QByteArray body = yencBody("w.bin", QByteArray(300, 'w'));
    server.addArticle("w1", body);
    addServer("A", 1, server, false, "", "", "n");
    addFile(addNzb("n.nzb"), "w.bin", segments(1, "w"));
    queue();
    Downloader* d = downloader();
    give(d, 0, makePart("w1", 1, "w.bin"));
    open(d, 0);
    // The part file appears and a second connection is opened: the complete article is saved even
    // though the connection dropped right after it.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(partPath("w.bin-p00001.txt")); }));
    ASSERT_TRUE(waitUntil([&] { return server.connections >= 2; }));
    EXPECT_TRUE(fileBytes(partPath("w.bin-p00001.txt")).endsWith(QByteArray(300, 'w') + "\r\n=yend size=300\r\n.\r\n"));
    // The queue counts the segment as done, no error is counted and nothing goes to the error
    // stack, so the article is not fetched again.
    EXPECT_EQ(list()->cell(0, 3), "1");
    EXPECT_EQ(d->stErrors[0]->text(), "");
    EXPECT_TRUE(Code::eStack.empty());
    EXPECT_FALSE(Code::aActiveParts.contains("w1"));
}

TEST_F(Recovery, AServerThatClosesDuringTheLogonIsTriedAgainOnlyAfterTheStallLimit)
{
    NntpServer server;
    server.dropOnConnect = true;  // as a server at its connection limit does
    ASSERT_TRUE(server.start());
    addServer("A", 1, server);
    Downloader* d = downloader();
    open(d, 0);
    // A server that closes during the logon shows up as socket error 102 in the errors column's
    // tooltip.
    ASSERT_TRUE(waitUntil([&] { return d->stErrors[0]->toolTip() == "Last error: Socket error: 102"; }));
    // For 300 ms after the error nothing retries: there is still one connection, the state stays
    // Connecting and the poll keeps running.
    runEventsFor(300);
    EXPECT_EQ(server.connections, 1);
    EXPECT_EQ(d->aServers[0]->State, "Connecting");
    EXPECT_TRUE(d->tScan[0]->isActive());

    // Only once 61 s have passed does a tick reconnect.
    clock.advance(61);
    d->tScan_Action(0);
    EXPECT_EQ(d->stState[0]->text(), "Reconnecting");
    ASSERT_TRUE(waitUntil([&] { return server.connections == 2; }));
}

TEST_F(Recovery, AReplyThatNeverEndsIsCutOffAtItsLimit)
{
    NntpServer server;
    // 3 << 20 is 3 MiB with no line end; the reader must give up at its reply limit instead of
    // buffering the whole greeting.
    server.greeting = QByteArray(3 << 20, 'x');  // no line end, ever
    ASSERT_TRUE(server.start());
    addServer("A", 1, server);
    Downloader* d = downloader();
    Code::StopFlag = true;  // so that the drop logs the connection off
    open(d, 0);
    // The long wait allows for enough of the greeting to arrive to pass the limit.
    ASSERT_TRUE(waitUntil([&] { return !d->tScan[0]->isActive(); }, 20000));
    EXPECT_EQ(d->News[0]->bytesAvailable(), 0);
    EXPECT_EQ(d->stState[0]->text(), "Logged off");
    // The log-off puts the last error in the filename column, and since it was the only connection
    // the run ends.
    EXPECT_TRUE(d->stFilename[0]->text().startsWith("Last error: Reply too long ("));
    EXPECT_FALSE(Code::Downloading);
}

TEST_F(Recovery, AFailedConnectIsShownAndLeftToTheStallHandling)
{
    addServer("A", 1, "127.0.0.1", closedPort());
    Downloader* d = downloader();
    open(d, 0);
    ASSERT_TRUE(waitUntil([&] { return !d->stErrors[0]->toolTip().isEmpty(); }));
    // A connect to the closed port fails with socket error 104.
    EXPECT_EQ(d->stErrors[0]->toolTip(), "Last error: Socket error: 104");
    // The row shows the hint but stays Connecting with its poll running, so a retry is left to the
    // stall check.
    EXPECT_EQ(d->stFilename[0]->text(), "Can't connect. Check port and SSL settings.");
    EXPECT_EQ(d->aServers[0]->State, "Connecting");
    EXPECT_TRUE(d->tScan[0]->isActive());
    EXPECT_EQ(d->stErrors[0]->text(), "");  // no part, no count
    EXPECT_TRUE(debugLog().contains("A News.Error: Connect error:104 - Port: "));

    // Errors of a connection whose poll is off are not ours.
    d->tScan[0]->stop();
    // The tooltip is cleared so that any handling would show; with the poll stopped, News_Error
    // must leave it empty.
    d->stErrors[0]->setToolTip(QString());
    d->News_Error(0);
    EXPECT_TRUE(d->stErrors[0]->toolTip().isEmpty());
}

TEST_F(Recovery, LogOffHandsThePartsBackAndTheLastOneEndsTheRun)
{
    // Server A has two connections and B one, so rows 0 and 1 belong to A and row 2 to B.
    addServer("A", 2, "127.0.0.1", closedPort());
    addServer("B", 1, "127.0.0.1", closedPort());
    Downloader* d = downloader();
    // These lines set by hand what a running download leaves: Start and Check disabled, Stop
    // reading "Wait...", time left shown and every poll running, so the last log-off can be seen
    // to undo it.
    Code::Downloading = true;
    d->pbStart->setEnabled(false);
    d->pbCheck->setEnabled(false);
    d->pbStop->setText("Wait...");
    d->stTimeLeft->setText("00:01:00");
    for (QTimer* t : d->tScan)
        t->start();
    const PartPtr inWork = makePart("l1", 1, "l.bin");
    // Row 0 has l1 in work, and l2 and l3 are waiting.
    d->aParts[0] = inWork;
    give(d, 0, makePart("l2", 2, "l.bin"));
    give(d, 0, makePart("l3", 3, "l.bin"));
    d->stErrors[0]->setToolTip("Last error: Socket error: 102");

    // Log-off stops the row's poll, moves the error tooltip into the filename column, counts one
    // error for the part in work and hands all three parts to the error stack.
    d->LogOff(0);
    EXPECT_FALSE(d->tScan[0]->isActive());
    EXPECT_EQ(d->stState[0]->text(), "Logged off");
    EXPECT_EQ(d->stFilename[0]->text(), "Last error: Socket error: 102");
    EXPECT_FALSE(d->Bar[0]->isEnabled());
    EXPECT_EQ(d->stErrors[0]->text(), "1");
    EXPECT_EQ(Code::eStack.size(), 3u);
    // The waiting parts keep their order; the part in work goes in front.
    EXPECT_EQ(Code::eStack.front(), inWork);
    EXPECT_EQ(Code::eStack.at(1)->MessageID, "l3");
    EXPECT_EQ(Code::eStack.back()->MessageID, "l2");
    // Logging off row 0 does not end the run while rows 1 and 2 remain.
    EXPECT_TRUE(Code::Downloading);

    // A suspended connection keeps the run going.
    d->aServers[1]->State = "Suspended";
    d->tScan[1]->stop();
    d->LogOff(2);
    EXPECT_TRUE(Code::Downloading);
    EXPECT_EQ(d->stFilename[2]->text(), "");
    EXPECT_FALSE(d->pbStart->isEnabled());

    // Once row 1 reads "Stop", logging it off leaves no connection to carry on, so the run ends
    // and the buttons, the Stop text and the time left go back to rest.
    d->aServers[1]->State = "Stop";
    d->LogOff(1);
    EXPECT_FALSE(Code::Downloading);
    EXPECT_TRUE(d->pbStart->isEnabled());
    EXPECT_TRUE(d->pbCheck->isEnabled());
    EXPECT_EQ(d->pbStop->text(), "Stop");
    EXPECT_EQ(d->stTimeLeft->text(), "00:00:00");
    EXPECT_EQ(d->aServers[1]->State, "Stop");  // log-off leaves the state text
}

TEST_F(Recovery, ATlsConnectionFetchesLikeAPlainOne)
{
    // The test is skipped when the test certificates could not be made.
    if (!TestCertificates::get().ok())
        GTEST_SKIP() << TestCertificates::get().error.toStdString();
    // The test CA is trusted so the handshake with the fake TLS server succeeds; the list is
    // emptied again at the end so later tests do not inherit it.
    platform::NewsSocket::setTrustedCertificates({TestCertificates::get().ca});
    NntpServer server;
    server.user = "u";
    server.password = "p";
    ASSERT_TRUE(server.start(true));
    server.addArticle("t1", yencBody("t.bin"));
    addServer("T", 1, server, true, "u", "p");
    Downloader* d = downloader();
    ASSERT_EQ(d->aServers[0]->SSL, 2);
    give(d, 0, makePart("t1", 1, "t.bin"));
    open(d, 0);
    EXPECT_TRUE(d->News[0]->secure());
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(partPath("t.bin-p00001.txt")); }, 20000));
    EXPECT_TRUE(fileBytes(partPath("t.bin-p00001.txt")).startsWith("220 0 <t1> article\r\n"));
    platform::NewsSocket::setTrustedCertificates({});
}
