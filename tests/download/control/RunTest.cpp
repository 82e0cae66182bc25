// Start and Stop of a download run, and whole runs against two loopback
// servers.
#include "download/DownloadFixture.h"

#include "app/Hints.h"
#include "decode/Decoder.h"
#include "decode/PlacementRecord.h"

#include <QFileInfo>
#include <QTcpServer>

namespace {

class Run : public DownloadTest {
protected:
    void SetUp() override
    {
        DownloadTest::SetUp();
        startDebugLog();
    }
    void TearDown() override
    {
        platform::NewsSocket::setTrustedCertificates({});
        DownloadTest::TearDown();
    }
    // Every timer of a run made quick: queue feeder, download feeder, polls.
    static void quickRun(Downloader* d)
    {
        queue()->tFeed->setInterval(20);
        quickPolls(d);
        d->tFeed->setInterval(20);
    }
    static void start(Downloader* d)
    {
        d->pbStart_Action();
        d->tFeed->setInterval(20);
    }
    static bool saved(const QString& name) { return QFileInfo::exists(partPath(name)); }
};

quint16 closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

}  // namespace

TEST_F(Run, StartWithAnEmptyQueueChangesNothing)
{
    addServer("A", 1, "127.0.0.1", closedPort());
    Downloader* d = downloader();
    queue();
    d->pbStart->setEnabled(true);
    d->pbStart_Action();
    EXPECT_EQ(dialogs().messages,
              QStringList{"Nothing to download. Click the Import button on the Queue window to import an NZB file."});
    EXPECT_TRUE(d->pbStart->isEnabled());
    EXPECT_FALSE(Code::Downloading);
    EXPECT_FALSE(d->tFeed->isActive() || d->tTime->isActive() || d->tScan[0]->isActive());
}

TEST_F(Run, StartResetsTheRunAndConnectsTheTickedConnections)
{
    addServer("P", 2, "127.0.0.1", closedPort(), "off");
    addServer("S", 1, "127.0.0.1", closedPort(), "v2 or 3");
    addFile(addNzb("n.nzb"), "a.rar", segments(3, "a", 1000));
    Downloader* d = downloader();
    queue();
    d->boxOn[1]->setChecked(false);
    d->stErrors[0]->setText("4");
    d->stMB[1]->setText("9");
    d->aServers[0]->State = "Suspended";
    Code::aStack.push_front(makePart("old", 1, "x"));
    Code::eStack.push_front(makePart("old", 2, "x"));
    Code::aActiveParts.add("old");
    Code::StopFlag = true;
    Code::AllFilesDone = true;
    d->OverAllMB = 5;

    d->pbStart_Action();
    EXPECT_FALSE(d->pbStart->isEnabled());
    EXPECT_FALSE(d->pbCheck->isEnabled());
    EXPECT_TRUE(d->pbStop->isEnabled());
    EXPECT_TRUE(Code::Downloading);
    EXPECT_FALSE(Code::StopFlag);
    EXPECT_FALSE(Code::AllFilesDone);
    EXPECT_TRUE(Code::aStack.empty() && Code::eStack.empty());
    EXPECT_FALSE(Code::aActiveParts.contains("old"));
    EXPECT_EQ(d->ExpectedBytes, 3000);
    EXPECT_EQ(d->CompletedBytes, 0);
    EXPECT_EQ(d->BytesLeft, 3000);
    EXPECT_EQ(d->PartsLeft, 3);
    EXPECT_EQ(d->OverAllMB, 0);
    EXPECT_TRUE(d->tFeed->isActive() && d->tTime->isActive());
    EXPECT_EQ(d->tFeed->interval(), 500);
    EXPECT_EQ(d->tTime->interval(), 1000);
    EXPECT_TRUE(queue()->tFeed->isActive());
    EXPECT_FALSE(queue()->pbClear->isEnabled());

    // Ticked connections connect with an empty error count; the unticked one
    // keeps its row.
    EXPECT_EQ(d->aServers[0]->State, "Connecting");
    EXPECT_EQ(d->stErrors[0]->text(), "");
    EXPECT_TRUE(d->tScan[0]->isActive() && d->tScan[2]->isActive());
    EXPECT_FALSE(d->tScan[1]->isActive());
    EXPECT_EQ(d->aServers[1]->State, "Created");
    EXPECT_EQ(d->stMB[1]->text(), "");
    EXPECT_FALSE(d->News[0]->secure());
    EXPECT_TRUE(d->News[2]->secure());
    EXPECT_EQ(d->News[2]->connectionType(), 1);
    const QString log = debugLog();
    EXPECT_TRUE(log.contains(QStringLiteral("News(0) Connecting to : P on port %1 without SSL...").arg(d->News[0]->port())));
    EXPECT_TRUE(log.contains(QStringLiteral("News(2) Connecting to : S on port %1 with SSL v2 or v3...").arg(d->News[2]->port())));
}

TEST_F(Run, TheFirstStartOpensAndStartsTheDecodersAndShowsTheHintOnce)
{
    addServer("A", 1, "127.0.0.1", closedPort());
    addFile(addNzb("n.nzb"), "a.rar", segments(1, "a"));
    Code::FirstRun = true;
    Downloader* d = downloader();
    queue();
    ASSERT_TRUE(d->FirstRunTimer->isActive());
    d->pbStart_Action();
    EXPECT_FALSE(d->FirstRunTimer->isActive());
    EXPECT_FALSE(d->pbStart->isHidden());
    EXPECT_FALSE(Code::FirstRun);
    EXPECT_TRUE(Hint3::isOpen());
    EXPECT_FALSE(conn.first("Select FirstRun from Settings").truth("FirstRun"));
    {
        std::lock_guard<std::mutex> lock(Code::DecodersLock);
        ASSERT_FALSE(Code::Decoders.empty());
        EXPECT_EQ(Code::Decoders.front()->Mode, "Scan");  // its Start was pushed
    }
    delete Hint3::existing();
    d->pbStop_Action();
    d->LogOff(0);
    ASSERT_FALSE(Code::Downloading);
    d->pbStart_Action();
    EXPECT_FALSE(Hint3::isOpen());
}

TEST_F(Run, StopWithNothingRunningEndsTheRunAtOnce)
{
    addFile(addNzb("n.nzb"), "a.rar", segments(1, "a"));
    Downloader* d = downloader();  // no server at all
    queue();
    d->pbStart_Action();
    ASSERT_TRUE(Code::Downloading);
    d->pbStop_Action();
    EXPECT_TRUE(Code::StopFlag);
    EXPECT_FALSE(Code::Downloading);
    EXPECT_TRUE(d->pbStart->isEnabled());
    EXPECT_EQ(d->pbStop->text(), "Stop");
    EXPECT_FALSE(d->pbStop->isEnabled());
    EXPECT_FALSE(d->tFeed->isActive() || d->tTime->isActive());
    EXPECT_TRUE(queue()->pbClear->isEnabled());
}

TEST_F(Run, StopLogsOffAtOnceEveryConnectionNotInTheMiddleOfAnArticle)
{
    // A clock that never reaches a resume time or a stall limit: only Stop
    // can end these connections.
    FakeClock clock;
    platform::Clock::setSource(&clock);
    NntpServer server;
    server.chunkSize = 50;
    server.chunkDelayMs = 20;
    ASSERT_TRUE(server.start());
    server.addArticle("r1", yencBody("r.bin", QByteArray(600, 'r')));
    NntpServer locked;
    locked.user = "reader";
    locked.password = "pw";
    ASSERT_TRUE(locked.start());
    addServer("A", 4, server);
    addServer("B", 1, locked, false, "reader", "wrong");
    Downloader* d = downloader();
    quickPolls(d);
    give(d, 0, makePart("r1", 1, "r.bin"));
    for (int i : {0, 1, 4})
        open(d, i);
    for (int i : {2, 3}) {
        d->aServers[i]->State = "Suspended";
        d->SetResumeTime(i);
    }
    ASSERT_TRUE(waitUntil([&] {
        return d->aServers[0]->State == "receiving article" && d->stState[1]->text() == "No parts queued."
            && d->stState[4]->text() == "Logon failed";
    }, 5000));

    d->pbStop_Action();
    EXPECT_EQ(d->pbStop->text(), "Wait...");
    EXPECT_FALSE(d->pbStop->isEnabled());
    struct Case {
        int i;
        const char* was;
    };
    const Case cases[] = {{1, "waiting for parts"}, {2, "suspended"}, {3, "suspended"}, {4, "logon refused"}};
    for (const Case& c : cases) {
        EXPECT_EQ(d->aServers[c.i]->State, "Stop") << c.was;
        EXPECT_EQ(d->stState[c.i]->text(), "Logged off") << c.was;
        EXPECT_FALSE(d->tScan[c.i]->isActive()) << c.was;
    }
    EXPECT_TRUE(debugLog().contains("Downloader.pbStop.Action: Logging off suspended server - index=3"));
    // The article on its way is saved first; then the run ends.
    EXPECT_EQ(d->aServers[0]->State, "receiving article");
    EXPECT_TRUE(Code::Downloading);
    ASSERT_TRUE(waitUntil([&] { return !Code::Downloading; }, 20000)) << d->stState[0]->text().toStdString();
    EXPECT_TRUE(saved("r.bin-p00001.txt"));
    EXPECT_EQ(d->aServers[0]->State, "Stop");
    EXPECT_EQ(d->pbStop->text(), "Stop");
    EXPECT_TRUE(d->pbStart->isEnabled());

    // The resume timer leaves the stopped connections alone.
    clock.advance(10 * 60);
    d->tResume_Action();
    for (int i : {2, 3})
        EXPECT_EQ(d->aServers[i]->State, "Stop") << i;
}

TEST_F(Run, AWholeRunOverTwoServersPlainAndTlsFetchesEveryPartOnce)
{
    if (!TestCertificates::get().ok())
        GTEST_SKIP() << TestCertificates::get().error.toStdString();
    platform::NewsSocket::setTrustedCertificates({TestCertificates::get().ca});
    NntpServer plain;
    NntpServer secure;
    secure.user = "reader";
    secure.password = "pw";
    // The secure server answers slowly, so that the plain connections take
    // the first parts, the one their server lacks among them.
    secure.chunkSize = 8;
    secure.chunkDelayMs = 15;
    ASSERT_TRUE(plain.start());
    ASSERT_TRUE(secure.start(true));
    const int parts = 8;
    for (int k = 1; k <= parts; ++k) {
        const QByteArray body = "=ybegin part=" + QByteArray::number(k) + " name=a.rar\r\n.line " + QByteArray::number(k)
            + "\r\n=yend\r\n";
        secure.addArticle("a" + QString::number(k), body);
        if (k != 3)  // the plain server lacks part 3
            plain.addArticle("a" + QString::number(k), body);
    }
    addServer("Plain", 2, plain);
    addServer("Tls", 2, secure, true, "reader", "pw");
    addFile(addNzb("n.nzb"), "a.rar", segments(parts, "a"));
    Downloader* d = downloader();
    quickRun(d);
    start(d);

    ASSERT_TRUE(waitUntil([&] { return !Code::Downloading; }, 20000)) << debugLog().toStdString();
    for (int k = 1; k <= parts; ++k) {
        const QByteArray file = fileBytes(partPath(QStringLiteral("a.rar-p%1.txt").arg(k, 5, 10, QLatin1Char('0'))));
        EXPECT_TRUE(file.startsWith("220 0 <a" + QByteArray::number(k) + "> article\r\n")) << k;
        EXPECT_TRUE(file.contains("\r\n.line " + QByteArray::number(k) + "\r\n")) << k;
        EXPECT_TRUE(file.endsWith("=yend\r\n.\r\n")) << k;
    }
    // Every part counted once; the file went to decoding.
    EXPECT_EQ(list()->cell(0, 3), QString::number(parts));
    EXPECT_EQ(d->PartsLeft, 0);
    EXPECT_TRUE(Code::AllFilesDone);
    EXPECT_TRUE(Code::aActiveParts.empty());
    // The part the plain server lacks came from the secure one.
    int asked = 0;
    for (const QByteArray& c : secure.commands + plain.commands)
        asked += c == "ARTICLE <a3>";
    EXPECT_GE(asked, 2);
    // A server that lacks an article is not counted an error for it.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(d->stErrors[i]->text(), "") << i;
    // The run ended by itself.
    EXPECT_TRUE(d->pbStart->isEnabled());
    EXPECT_EQ(d->stTimeLeft->text(), "00:00:00");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(d->stState[i]->text(), "Logged off") << i;
    EXPECT_TRUE(debugLog().contains("Logging off. No more parts."));
}

TEST_F(Run, AServerThatFailsTooOftenIsSuspendedAndResumed)
{
    FakeClock clock;
    platform::Clock::setSource(&clock);
    Code::ServerErrorLimit = 2;
    NntpServer empty;  // refuses every article
    empty.fixedReplies.insert("ARTICLE", "502 No permission\r\n");
    NntpServer full;
    ASSERT_TRUE(empty.start());
    ASSERT_TRUE(full.start());
    for (int k = 1; k <= 4; ++k)
        full.addArticle("s" + QString::number(k), yencBody("s.bin"));
    addServer("Empty", 1, empty);
    addServer("Full", 1, full);
    addFile(addNzb("n.nzb"), "s.bin", segments(4, "s"));
    Downloader* d = downloader();
    quickRun(d);
    start(d);
    ASSERT_TRUE(waitUntil([&] { return d->aServers[0]->State == "Suspended"; }, 20000)) << debugLog().toStdString();
    EXPECT_EQ(d->stErrors[0]->text(), "2");
    EXPECT_TRUE(Code::Downloading);
    ASSERT_TRUE(waitUntil([&] { return list()->cell(0, 3) == "4"; }, 20000));

    // All parts are in: the resumed connection finds nothing left and the
    // run ends with it.
    EXPECT_TRUE(Code::Downloading);  // kept on by the suspended connection
    clock.advance(5 * 60 + 1);
    d->tResume_Action();
    EXPECT_EQ(d->stErrors[0]->text(), "");
    ASSERT_TRUE(waitUntil([&] { return !Code::Downloading; }, 20000));
    EXPECT_EQ(d->stState[0]->text(), "Logged off");
}

TEST_F(Run, StopDuringAnArticleSavesItThenLogsOff)
{
    NntpServer server;
    server.chunkSize = 50;
    server.chunkDelayMs = 20;
    ASSERT_TRUE(server.start());
    server.addArticle("r1", yencBody("r.bin", QByteArray(600, 'r')));
    server.addArticle("r2", yencBody("r.bin", QByteArray(600, 'r')));
    addServer("A", 1, server, false, "", "", "n");
    addFile(addNzb("n.nzb"), "r.bin", segments(2, "r"));
    Downloader* d = downloader();
    quickRun(d);
    start(d);
    ASSERT_TRUE(waitUntil([&] { return d->aServers[0]->State == "receiving article"; }, 20000));
    d->pbStop_Action();
    ASSERT_TRUE(waitUntil([&] { return !Code::Downloading; }, 20000));
    EXPECT_TRUE(saved("r.bin-p00001.txt"));
    EXPECT_FALSE(saved("r.bin-p00002.txt"));
    EXPECT_EQ(d->aServers[0]->State, "Stop");
    EXPECT_EQ(list()->cell(0, 3), "1");
    EXPECT_EQ(server.commands.count("ARTICLE <r2>"), 0);
}

TEST_F(Run, AnArticleNoServerHasIsAskedOnceAConnectionAndTheRunEndsWithoutIt)
{
    // Default limits: five errors suspend a connection for five minutes,
    // which this clock never lets pass.
    FakeClock clock;
    platform::Clock::setSource(&clock);
    NntpServer server;
    ASSERT_TRUE(server.start());
    for (int k : {1, 3})
        server.addArticle("m" + QString::number(k), yencBody("m.bin"));
    addServer("A", 2, server);
    addFile(addNzb("n.nzb"), "m.bin", segments(3, "m"));
    Downloader* d = downloader();
    quickRun(d);
    start(d);

    ASSERT_TRUE(waitUntil([&] { return !Code::Downloading; }, 20000))
        << server.commands.count("ARTICLE <m2>") << " requests for the missing article; rows: "
        << d->stState[0]->text().toStdString() << ", " << d->stState[1]->text().toStdString();
    // Each connection was told once that the article does not exist, and
    // that says nothing against the connection.
    EXPECT_EQ(server.commands.count("ARTICLE <m2>"), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(d->stErrors[i]->text(), "") << i;
        EXPECT_EQ(d->stState[i]->text(), "Logged off") << i;
    }
    EXPECT_TRUE(Code::AllFilesDone);
    EXPECT_TRUE(d->pbStart->isEnabled());
    EXPECT_TRUE(saved("m.bin-p00001.txt"));
    EXPECT_TRUE(saved("m.bin-p00003.txt"));
    EXPECT_FALSE(saved("m.bin-p00002.txt"));
    // The file's row shows the part it still lacks and the two refusals.
    EXPECT_EQ(list()->cell(0, 2), "3");
    EXPECT_EQ(list()->cell(0, 3), "2");
    EXPECT_EQ(list()->cell(0, 4), "2");

    // The next run asks again, once a connection, and ends again.
    start(d);
    ASSERT_TRUE(waitUntil([&] { return !Code::Downloading; }, 20000));
    EXPECT_EQ(server.commands.count("ARTICLE <m2>"), 4);
    EXPECT_EQ(server.commands.count("ARTICLE <m1>"), 1);
}

TEST_F(Run, SwitchingOffTheConnectionAFailedPartWaitsForGivesItUpAndTheRunEnds)
{
    FakeClock clock;  // no stall limit ever ends a connection here
    platform::Clock::setSource(&clock);
    NntpServer lacking;
    ASSERT_TRUE(lacking.start());
    for (int k : {1, 3})
        lacking.addArticle("m" + QString::number(k), yencBody("m.bin"));
    NntpServer slow;  // has everything, but has not greeted yet
    slow.holdGreeting = true;
    ASSERT_TRUE(slow.start());
    for (int k = 1; k <= 3; ++k)
        slow.addArticle("m" + QString::number(k), yencBody("m.bin"));
    addServer("A", 1, lacking);
    addServer("B", 1, slow);
    addFile(addNzb("n.nzb"), "m.bin", segments(3, "m"));
    Downloader* d = downloader();
    quickRun(d);
    start(d);

    // m2 waits on the error stack for B, the one connection that has not
    // been refused it; A has nothing else to do.
    ASSERT_TRUE(waitUntil([&] {
        return saved("m.bin-p00001.txt") && saved("m.bin-p00003.txt") && Code::eStack.size() == 1
            && d->stState[0]->text() == "No parts queued.";
    }, 20000)) << debugLog().toStdString();
    EXPECT_EQ(Code::eStack.front()->MessageID, "m2");
    EXPECT_EQ(d->aServers[1]->State, "Connecting");

    d->boxOn[1]->setChecked(false);
    EXPECT_TRUE(Code::eStack.empty());
    EXPECT_TRUE(Code::aGivenUpParts.contains("m2"));
    EXPECT_FALSE(Code::aActiveParts.contains("m2"));

    // B greets at last and leaves at its first request for a part; nothing
    // else is needed for the run to end.
    slow.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return !Code::Downloading; }, 20000))
        << d->stState[0]->text().toStdString() << ", " << d->stState[1]->text().toStdString();
    EXPECT_TRUE(Code::AllFilesDone);
    EXPECT_TRUE(d->pbStart->isEnabled());
    EXPECT_FALSE(saved("m.bin-p00002.txt"));
    EXPECT_EQ(list()->cell(0, 3), "2");
    EXPECT_EQ(lacking.commands.count("ARTICLE <m2>"), 1);
    for (const QByteArray& c : slow.commands)
        EXPECT_FALSE(c.startsWith("ARTICLE")) << c.toStdString();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(d->stState[i]->text(), "Logged off") << i;
        EXPECT_EQ(d->stErrors[i]->text(), "") << i;
    }
}

TEST_F(Run, AConnectionSwitchedOnDuringTheRunFetchesThePartGivenUpBeforeIt)
{
    FakeClock clock;
    platform::Clock::setSource(&clock);
    NntpServer lacking;
    lacking.holdOn = "ARTICLE <m3>";  // keeps the run going until B is in
    ASSERT_TRUE(lacking.start());
    for (int k : {1, 3})
        lacking.addArticle("m" + QString::number(k), yencBody("m.bin"));
    NntpServer full;
    ASSERT_TRUE(full.start());
    for (int k = 1; k <= 3; ++k)
        full.addArticle("m" + QString::number(k), yencBody("m.bin"));
    addServer("A", 1, lacking);
    addServer("B", 1, full);
    addFile(addNzb("n.nzb"), "m.bin", segments(3, "m"));
    Downloader* d = downloader();
    quickRun(d);
    d->boxOn[1]->setChecked(false);
    start(d);

    ASSERT_TRUE(waitUntil([&] {
        return Code::aGivenUpParts.contains("m2") && lacking.commands.contains("ARTICLE <m3>");
    }, 20000)) << debugLog().toStdString();
    EXPECT_EQ(full.connections, 0);

    d->boxOn[1]->setChecked(true);
    ASSERT_TRUE(waitUntil([&] { return saved("m.bin-p00002.txt"); }, 20000)) << debugLog().toStdString();
    lacking.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return !Code::Downloading; }, 20000))
        << d->stState[0]->text().toStdString() << ", " << d->stState[1]->text().toStdString();
    EXPECT_EQ(list()->cell(0, 3), "3");
    EXPECT_TRUE(Code::AllFilesDone);
    EXPECT_TRUE(Code::aGivenUpParts.empty());
    // B was asked for what A lacks, and for nothing else; A was not asked
    // again for what it had been refused.
    EXPECT_EQ(full.commands.count("ARTICLE <m2>"), 1);
    EXPECT_EQ(full.commands.count("ARTICLE <m1>") + full.commands.count("ARTICLE <m3>"), 0);
    EXPECT_EQ(lacking.commands.count("ARTICLE <m2>"), 1);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(d->stErrors[i]->text(), "") << i;
}

TEST_F(Run, AConnectionAStopEndsInTheMiddleOfAnArticleCountsNoError)
{
    NntpServer server;
    server.holdOn = "ARTICLE";  // the article never comes
    ASSERT_TRUE(server.start());
    server.addArticle("r1", yencBody("r.bin"));
    addServer("A", 1, server, false, "", "", "n");
    addFile(addNzb("n.nzb"), "r.bin", segments(1, "r"));
    Downloader* d = downloader();
    quickRun(d);
    start(d);
    ASSERT_TRUE(waitUntil([&] { return d->aServers[0]->State == "sent article"; }, 20000));
    const QString queueErrors = list()->cell(0, 4);

    // Stop leaves the article on its way; closing the window then ends the
    // connection with the part still in hand.
    d->pbStop_Action();
    ASSERT_TRUE(d->holdsPart(0));
    d->close();
    EXPECT_FALSE(Code::Downloading);
    EXPECT_EQ(d->stState[0]->text(), "Logged off");
    EXPECT_EQ(d->stErrors[0]->text(), "");
    EXPECT_EQ(list()->cell(0, 4), queueErrors);
    EXPECT_FALSE(debugLog().contains("can't get part"));
}

namespace {

// When, in a run that fetches a.bin and b.bin, a file of the user's comes
// to stand in the Downloads folder under the name b.bin.
struct Arrival {
    const char* when;
    QByteArray holdOn;   // the request the server holds until the file is there
    QString heldUntil;   // what the test waits for before it puts the file there
};

void PrintTo(const Arrival& a, std::ostream* os) { *os << a.when; }

class UsersFileDuringARun : public Run, public ::testing::WithParamInterface<Arrival> {};

}  // namespace

// A file that stands in the Downloads folder needs none of its parts: the
// run ends by itself, the user's file stays as it is, and nothing records
// the row done on its name alone.
TEST_P(UsersFileDuringARun, EndsTheRunWithoutFetchingOrRecordingTheFile)
{
    const Arrival& a = GetParam();
    NntpServer server;
    server.holdOn = a.holdOn;
    ASSERT_TRUE(server.start());
    for (const char* id : {"a1", "a2", "b1", "b2"})
        server.addArticle(id, yencBody(QString::fromLatin1(id).left(1) + ".bin"));
    addServer("A", 1, server);
    const qint64 nzb = addNzb("n.nzb");
    addFile(nzb, "a.bin", segments(2, "a"));
    const qint64 b = addFile(nzb, "b.bin", segments(2, "b"));
    Downloader* d = downloader();
    quickRun(d);
    ASSERT_EQ(list()->cell(1, 1), "");
    start(d);

    const QString users = Code::fDownloads.get() + "/b.bin";
    if (a.heldUntil == "b1 stacked") {
        ASSERT_TRUE(waitUntil([&] { return Code::aActiveParts.contains("b1") && Code::aActiveParts.contains("b2"); }))
            << debugLog().toStdString();
    } else if (a.heldUntil == "b1 asked") {
        ASSERT_TRUE(waitUntil([&] { return server.commands.contains("ARTICLE <b1>"); })) << debugLog().toStdString();
    }
    touch(users, "the user's own");
    // The part on its way arrives only once the row shows the file done.
    if (a.heldUntil == "b1 asked") {
        ASSERT_TRUE(waitUntil([&] { return list()->cell(1, 1) == "Yes"; })) << debugLog().toStdString();
    }
    server.releaseHeld();

    ASSERT_TRUE(waitUntil([&] { return !Code::Downloading; }, 20000))
        << d->stState[0]->text().toStdString() << "\n" << debugLog().toStdString();
    EXPECT_TRUE(Code::AllFilesDone);
    EXPECT_TRUE(d->pbStart->isEnabled());
    EXPECT_EQ(d->stState[0]->text(), "Logged off");
    EXPECT_EQ(fileBytes(users), "the user's own");
    EXPECT_EQ(server.commands.count("ARTICLE <b2>"), 0);
    EXPECT_EQ(server.commands.count("ARTICLE <a1>") + server.commands.count("ARTICLE <a2>"), 2);
    EXPECT_TRUE(saved("a.bin-p00001.txt") && saved("a.bin-p00002.txt"));
    // The row shows the file done for this run, as a load shows a file that
    // stands in the Downloads folder; its record says nothing new.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(list()->cell(1, 0), "b.bin") << pass;
        EXPECT_EQ(list()->cell(1, 1), "Yes") << pass;
        EXPECT_EQ(list()->cell(1, 3), "2") << pass;
        EXPECT_EQ(list()->cell(1, QueueList::kBytesDone), list()->cell(1, QueueList::kTotalBytes)) << pass;
        const db::Row row = conn.first("Select MD5hash16, Path from NZBFiles where ID=?", {b});
        EXPECT_TRUE(decode::NotDoneValue(row.value("MD5hash16"))) << pass;
        EXPECT_TRUE(row.value("Path").isNull()) << pass;
        EXPECT_EQ(fileBytes(users), "the user's own") << pass;
        // The part that arrived after the file appeared is kept: the name
        // alone proves the user's file is not its decode.
        if (a.heldUntil == "b1 asked") {
            EXPECT_TRUE(saved("b.bin-p00001.txt")) << pass;
        }
        queue()->Load();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, UsersFileDuringARun,
    ::testing::Values(Arrival{"BeforeItsPartsAreStacked", {}, {}},
                      Arrival{"WhileItsPartsWaitOnTheStacks", "ARTICLE <a1>", "b1 stacked"},
                      Arrival{"WhileOneOfItsPartsIsOnItsWay", "ARTICLE <b1>", "b1 asked"}),
    [](const ::testing::TestParamInfo<Arrival>& info) { return std::string(info.param.when); });
