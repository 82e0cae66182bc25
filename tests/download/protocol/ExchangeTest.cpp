// One connection's NNTP exchange against the loopback news server: logon,
// groups, articles, refusals, split replies, and the saved part file.
#include "download/DownloadFixture.h"

#include <QFileInfo>
#include <QFontMetrics>

namespace {

// Fixture for tests where one connection talks to a loopback NntpServer. Each test starts its own
// server, adds it as a server row, opens connection 0 and then polls with waitUntil until the
// outcome is visible.
class Exchange : public DownloadTest {
protected:
    void SetUp() override
    {
        DownloadTest::SetUp();
        // The log is started before each test so tests can check what the exchange wrote, for
        // example that the logon password shows as "<hidden>" and never in clear.
        startDebugLog();
    }
    // The reply to ARTICLE as the loopback server sends it, dots undone.
    static QByteArray articleText(const QString& id, const QByteArray& body)
    {
        // Builds the bytes a saved part file must hold: the 220 status line, the fixed headers, a
        // blank line, the body and the closing ".\r\n". The body is passed in its undone form, so
        // a file matching this result proves the connection undid the dots correctly.
        return "220 0 <" + id.toUtf8() + "> article\r\nFrom: poster@example.invalid\r\nNewsgroups: "
               "alt.binaries.test\r\nSubject: test\r\nMessage-ID: <"
            + id.toUtf8() + ">\r\n\r\n" + body + ".\r\n";
    }
    // Checks only that the file exists. That is enough for waitUntil, because the part file
    // appears only once the whole article has been handled.
    static bool saved(const QString& name) { return QFileInfo::exists(partPath(name)); }
};

}  // namespace

TEST_F(Exchange, LogsOnSelectsTheGroupAndSavesTheWholeArticleWithDotsUndone)
{
    NntpServer server;
    server.user = "reader";
    server.password = "s3cr3t-pass";
    ASSERT_TRUE(server.start());
    // Two body lines begin with a dot, and the server doubles each of them on the wire. Undoing
    // them saves two bytes fewer than were received, which is why SessionBytes at 617 is the file
    // size plus two.
    const QByteArray body = "=ybegin line=128 size=3 name=a.rar\r\n.dotted\r\n..two\r\n=yend size=3\r\n";
    server.addArticle("a1", body);
    addServer("S", 1, server, false, "reader", "s3cr3t-pass");
    addFile(addNzb("n.nzb"), "a.rar", segments(1, "a"));
    queue();
    Downloader* d = downloader();
    give(d, 0, makePart("a1", 1, "a.rar", {"alt.binaries.test"}, 120));
    open(d, 0);

    // Waits for the saved file, since the exchange runs through the event loop and not inside
    // open().
    ASSERT_TRUE(waitUntil([&] { return saved("a.rar-p00001.txt"); }));
    // The order is logon first, then GROUP because the part names a group, then ARTICLE.
    EXPECT_EQ(server.commands,
              (QList<QByteArray>{"AUTHINFO USER reader", "AUTHINFO PASS s3cr3t-pass", "GROUP alt.binaries.test",
                                 "ARTICLE <a1>"}));
    const QByteArray file = fileBytes(partPath("a.rar-p00001.txt"));
    EXPECT_EQ(file, articleText("a1", body));
    // The temporary file for connection 0 must be gone once the part file exists.
    EXPECT_FALSE(QFileInfo::exists(partPath("NZB-temp-part-0.txt")));

    // Counted once everywhere, and the connection waits for its next part.
    EXPECT_EQ(d->aParts[0], nullptr);
    EXPECT_FALSE(Code::aActiveParts.contains("a1"));
    EXPECT_EQ(list()->cell(0, 3), "1");
    ASSERT_EQ(queue()->DecodeStack.size(), 1u);
    EXPECT_EQ(queue()->DecodeStack.front(), "1-a.rar");
    EXPECT_EQ(d->CompletedBytes, file.size());
    // The save subtracts the file from both counters. They start at zero in this test, so they
    // read as minus one article's bytes and minus one part.
    EXPECT_EQ(d->BytesLeft, -file.size());
    EXPECT_EQ(d->PartsLeft, -1);
    EXPECT_EQ(d->SessionBytes, file.size() + 2);  // two dots undone
    // About a hundred bytes round down to 0.00 in the MB column.
    EXPECT_EQ(d->stMB[0]->text(), "0.00");
    EXPECT_EQ(d->Bar[0]->value(), 100);
    EXPECT_EQ(d->aNewsgroup[0], "alt.binaries.test");
    EXPECT_TRUE(d->aServers[0]->Connected);
    EXPECT_EQ(d->stState[0]->text(), "No parts queued.");
    EXPECT_TRUE(d->aCallGetNext[0]);
    EXPECT_EQ(d->stErrors[0]->text(), "");

    const QString log = debugLog();
    EXPECT_TRUE(log.contains("AUTHINFO USER reader"));
    EXPECT_TRUE(log.contains("AUTHINFO PASS <hidden>"));
    EXPECT_FALSE(log.contains("s3cr3t-pass"));
    EXPECT_TRUE(log.contains("GetArticle(0): Sending Command: ARTICLE <a1> - a.rar-1"));
    EXPECT_TRUE(log.contains("GotArticle: Got(0)a1"));
}

TEST_F(Exchange, RepliesInPiecesAreJudgedWholeAndArticlesGatheredByThePoll)
{
    // With and without a logon; every reply cut into a few bytes at a time.
    for (const bool logon : {false, true}) {
        SCOPED_TRACE(logon);
        NntpServer server;
        server.greeting = "201 no posting\r\n";
        // With replies arriving three bytes at a time, 5 ms apart, each reply line must be
        // gathered before it is judged. The wait at 655 is raised to 20000 ms to allow for the
        // slow delivery.
        server.chunkSize = 3;
        server.chunkDelayMs = 5;
        if (logon) {
            server.user = "u";
            server.password = "p";
        }
        ASSERT_TRUE(server.start());
        server.addArticle("b1", yencBody("b.bin", "0123456789"));
        conn.exec("Delete from Servers");
        addServer("S", 1, server, false, logon ? "u" : "", logon ? "p" : "", "n");
        Downloader* d = downloader();
        quickPolls(d);
        give(d, 0, makePart("b1", 1, "b.bin"));
        open(d, 0);
        ASSERT_TRUE(waitUntil([&] { return saved("b.bin-p00001.txt"); }, 20000));
        QList<QByteArray> expected{"ARTICLE <b1>"};
        if (logon)
            expected = {"AUTHINFO USER u", "AUTHINFO PASS p", "ARTICLE <b1>"};
        EXPECT_EQ(server.commands, expected);  // no GROUP: the server does not ask for one
        EXPECT_EQ(fileBytes(partPath("b.bin-p00001.txt")), articleText("b1", yencBody("b.bin", "0123456789")));
        EXPECT_EQ(d->stErrors[0]->text(), "");
        // Deleting the downloader raises StopFlag. It must be lowered again, or the next pass's
        // GetNext would log off at once.
        delete d;  // which raises the stop flag
        Code::StopFlag = false;
        QFile::remove(partPath("b.bin-p00001.txt"));
    }
}

TEST_F(Exchange, AGreetingWithoutLogonLeavesTheGreetingForTheFirstCommand)
{
    NntpServer server;
    ASSERT_TRUE(server.start());
    addServer("S", 1, server);
    Downloader* d = downloader();
    open(d, 0);
    ASSERT_TRUE(waitUntil([&] { return d->aServers[0]->Connected; }));
    EXPECT_EQ(d->aServers[0]->State, "Connected");
    // Without a logon, nothing reads the greeting. It stays in the socket's lookahead and is met
    // by the first command's reply reading.
    EXPECT_TRUE(d->News[0]->lookahead().startsWith("200 "));
    EXPECT_TRUE(server.commands.isEmpty());
    EXPECT_EQ(d->stState[0]->text(), "No parts queued.");  // GetNext has run
}

TEST_F(Exchange, RefusedLogonStepsLeaveTheConnectionWhereItWas)
{
    // There are two refusal points. A 502 greeting stops the connection before any command is
    // sent. A wrong password is refused with 481 after AUTHINFO USER. In both cases the state
    // stays at the step that was reached.
    const struct {
        const char* greeting;
        const char* user;
        const char* password;
        const char* state;
        const char* lastError;
    } cases[] = {
        {"502 go away\r\n", "", "", "Connecting", "Last error: 502 go away\r\n"},
        {"200 hi\r\n", "u", "wrong", "Sending Password", "Last error: 481 Authentication failed\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        NntpServer server;
        server.greeting = c.greeting;
        server.user = "u";
        server.password = "right";
        ASSERT_TRUE(server.start());
        conn.exec("Delete from Servers");
        addServer("S", 1, server, false, c.user, c.password);
        Downloader* d = downloader();
        give(d, 0, makePart("x1", 1, "x.bin"));
        open(d, 0);
        ASSERT_TRUE(waitUntil([&] { return d->stState[0]->text() == "Logon failed"; }));
        EXPECT_EQ(d->aServers[0]->State, c.state);
        EXPECT_FALSE(d->aServers[0]->Connected);
        EXPECT_EQ(d->stErrors[0]->toolTip(), c.lastError);
        // The part was never taken from the connection's stack, so no error is counted and nothing
        // goes to the error stack.
        EXPECT_EQ(d->aServers[0]->aStack.size(), 1u);  // nothing taken, nothing counted
        EXPECT_EQ(d->stErrors[0]->text(), "");
        delete d;
        Code::StopFlag = false;
    }
}

TEST_F(Exchange, ARowsLastErrorReadsWholeOnOneLineAfterTheConnectionLogsOff)
{
    NntpServer server;
    server.user = "u";
    server.password = "right";
    ASSERT_TRUE(server.start());
    addServer("S", 1, server, false, "u", "wrong");
    Downloader* d = downloader();
    d->show();
    give(d, 0, makePart("x1", 1, "x.bin"));
    open(d, 0);
    ASSERT_TRUE(waitUntil([&] { return d->stState[0]->text() == "Logon failed"; }));
    // LogOff is what moves the last error into the filename column, with the same text as a
    // tooltip but without the trailing CRLF.
    d->LogOff(0);  // as Stop and the stall handling do

    QLabel* file = d->stFilename[0];
    EXPECT_EQ(file->text(), "Last error: 481 Authentication failed");
    EXPECT_EQ(file->toolTip(), "Last error: 481 Authentication failed");
    EXPECT_EQ(d->stErrors[0]->toolTip(), "Last error: 481 Authentication failed\r\n");

    // Whole at the window's first width, in the face the program picks and
    // in the wider regular face that a system with only the core DejaVu
    // fonts has; also the longest message the file column carries.
    ASSERT_EQ(d->width(), 739);
    for (const QString& text : {file->text(), QStringLiteral("Can't connect. Check port and SSL settings."),
                               QStringLiteral("Last error: Socket error: 102")}) {
        if (text != file->text())
            d->showMessage(0, text);
        // An empty family keeps the label's own font. "DejaVu Sans" checks the wider face as well.
        for (const char* family : {"", "DejaVu Sans"}) {
            QFont face = file->font();
            if (*family)
                face.setFamily(QString::fromLatin1(family));
            const QFontMetrics m(face);
            const QRect room = file->contentsRect();
            SCOPED_TRACE(text.toStdString() + " in " + face.family().toStdString());
            // Each message must fit the label's contents rectangle in both width and height, so it
            // reads whole on one line.
            EXPECT_LE(m.horizontalAdvance(file->text()), room.width());
            EXPECT_LE(m.height(), room.height());
        }
        EXPECT_FALSE(d->Bar[0]->isVisible());  // the idle bar gives its room
        EXPECT_TRUE(file->isVisible());
    }

    // The next part in work gives the column and the bar back.
    const QRect wide = file->geometry();
    // showFile must bring the bar back. The file label keeps its right edge and starts again to
    // the right of the bar.
    d->showFile(0, "Part 0001 of x.bin");
    EXPECT_TRUE(d->Bar[0]->isVisible());
    EXPECT_EQ(file->geometry().right(), wide.right());
    EXPECT_GT(file->geometry().left(), d->Bar[0]->geometry().right());
    EXPECT_EQ(file->toolTip(), "");
    delete d;
    Code::StopFlag = false;
}

TEST_F(Exchange, RefusedArticlesAndGroupsReleaseThePartAndOnlyARefusedGroupCountsAnError)
{
    NntpServer server;
    server.refusedGroups = {"alt.one", "alt.two", "alt.only"};
    ASSERT_TRUE(server.start());
    server.addArticle("g1", yencBody("g.bin"));
    addServer("A", 1, server);
    // Server B on port 1 never connects. It still counts as a connection that has not failed these
    // parts, so a released part goes to the error stack instead of being given up.
    addServer("B", 1, "127.0.0.1", 1);  // a second connection that has not failed anything
    Downloader* d = downloader();
    const PartPtr missing = makePart("nowhere", 1, "m.bin");
    const PartPtr threeGroups = makePart("g1", 1, "g.bin", {"alt.one", "alt.two", "alt.three"});
    const PartPtr sameFirstGroup = makePart("g1", 2, "g.bin", {"alt.one"});
    const PartPtr oneGroup = makePart("g1", 3, "g.bin", {"alt.only"});
    for (const PartPtr& p : {missing, threeGroups, sameFirstGroup, oneGroup})
        give(d, 0, p);
    open(d, 0);
    ASSERT_TRUE(waitUntil([&] { return d->stState[0]->text() == "No parts queued."; }, 20000));

    // The parts run in this order. "nowhere" gets 430. For threeGroups, alt.one and alt.two are
    // refused and alt.three is accepted. sameFirstGroup asks no GROUP and is fetched. oneGroup's
    // only group, alt.only, is refused, so that part is released.
    EXPECT_EQ(server.commands,
              (QList<QByteArray>{"GROUP alt.binaries.test", "ARTICLE <nowhere>", "GROUP alt.one", "GROUP alt.two",
                                 "GROUP alt.three", "ARTICLE <g1>",
                                 // the connection believes itself in its first group still
                                 "ARTICLE <g1>", "GROUP alt.only"}));
    EXPECT_TRUE(saved("g.bin-p00001.txt"));
    EXPECT_TRUE(saved("g.bin-p00002.txt"));
    EXPECT_FALSE(saved("g.bin-p00003.txt"));
    EXPECT_EQ(d->aNewsgroup[0], "alt.only");
    // Two refusals, one error: an article the server does not have says
    // nothing against the connection; a part whose only group was refused does.
    EXPECT_EQ(d->stErrors[0]->text(), "1");
    ASSERT_EQ(Code::eStack.size(), 2u);
    // Released parts are pushed to the front, so the back of the error stack holds the first one
    // released.
    EXPECT_EQ(Code::eStack.back(), missing);
    EXPECT_EQ(Code::eStack.front(), oneGroup);
    EXPECT_EQ(missing->Errors, std::vector<qint64>{0});
    EXPECT_EQ(missing->NotFound, std::vector<qint64>{0});
    EXPECT_TRUE(oneGroup->NotFound.empty());
    // iGroups records that its single group has been tried.
    EXPECT_EQ(oneGroup->iGroups, 1);
    EXPECT_TRUE(d->stErrors[0]->toolTip().startsWith("Last error: 411"));
    EXPECT_TRUE(debugLog().contains("A: Can't select any newsgroups. Releasing part..."));
    EXPECT_TRUE(debugLog().contains("A reports: 430 No such article"));
}

TEST_F(Exchange, AServerErrorInPlaceOfAnArticleIsARefusalNotAWait)
{
    NntpServer server;
    // The server answers this ARTICLE with 502 instead of the article, so the test checks that the
    // connection releases the part rather than waiting for more.
    server.fixedReplies.insert("ARTICLE <x1>", "502 Permission denied\r\n");
    ASSERT_TRUE(server.start());
    addServer("A", 1, server, false, "", "", "n");
    addServer("B", 1, "127.0.0.1", 1);
    Downloader* d = downloader();
    const PartPtr p = makePart("x1", 1, "x.bin");
    give(d, 0, p);
    open(d, 0);
    // Waits for the release, which shows the reply was judged as a refusal.
    ASSERT_TRUE(waitUntil([&] { return !Code::eStack.empty(); }));
    EXPECT_EQ(Code::eStack.back(), p);
    // Unlike a 430, a 502 counts one error and becomes the last-error tooltip.
    EXPECT_EQ(d->stErrors[0]->text(), "1");
    EXPECT_EQ(d->stErrors[0]->toolTip(), "Last error: 502 Permission denied\r\n");
    EXPECT_EQ(d->stState[0]->text(), "No parts queued.");
}
