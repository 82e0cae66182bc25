// The check against loopback news servers: logons, groups, HEAD, results
// shared between servers, dropped and silent connections, Stop.
#include "CheckFixture.h"

#include "core/DebugLog.h"

#include <memory>

namespace {

// Each server() call starts a loopback NntpServer and keeps a pending Servers row for it.
// saveServers() writes the pending rows, so a test can still change rows_.back() (user, password)
// or the server's behaviour in between.
class CheckExchangeTest : public CheckFixture {
protected:
    // A running server and its Servers row.
    NntpServer& server(const QString& name, const QString& url = "127.0.0.1", qint64 connections = 1,
                       const QString& setGroup = "n", bool tls = false)
    {
        // The servers are held through unique_ptr, so the reference returned below stays valid
        // when later calls grow the vector.
        servers_.push_back(std::make_unique<NntpServer>());
        NntpServer& s = *servers_.back();
        EXPECT_TRUE(s.start(tls));
        ServerRow r;
        r.name = name;
        r.url = url;
        // The row takes the port the started server listens on, so start() has to run before this
        // line.
        r.port = s.port();
        r.connections = connections;
        r.setGroup = setGroup;
        // A TLS server is recorded with SSL "v3" and any other with "off".
        r.ssl = tls ? "v3" : "off";
        rows_.push_back(r);
        return s;
    }
    // Writes the rows of the servers made so far (after their behaviour is set).
    void saveServers()
    {
        for (const ServerRow& r : rows_)
            addServer(r);
        // Clearing the pending rows keeps a later call, as in the tests that loop over cases, from
        // inserting the same rows twice.
        rows_.clear();
    }
    static void addArticles(NntpServer& s, const QString& stem, std::initializer_list<int> numbers)
    {
        for (int n : numbers)
            s.addArticle(id(stem, n), "=ybegin part=1 line=128 size=1 name=x\r\nx\r\n=yend\r\n");
    }
    // Waits until every connection has ended and the servers have seen it.
    bool finished(CheckFiles* w, int milliseconds = 20000)
    {
        // Every server must report no open connection before the window's Finished() is asked. A
        // window that considers itself done while a server has not yet seen the disconnect does
        // not count.
        return waitUntil(
            [&] {
                for (const auto& s : servers_)
                    if (s->openConnections() > 0)
                        return false;
                return w->Finished();
            },
            milliseconds);
    }
    // Commands are decoded as UTF-8 so they compare directly with QString lists built from head().
    static QStringList commands(const NntpServer& s)
    {
        QStringList out;
        for (const QByteArray& c : s.commands)
            out << QString::fromUtf8(c);
        return out;
    }
    // For example, head("f", 4) gives "HEAD <f4@test>".
    static QString head(const QString& stem, int n) { return "HEAD <" + id(stem, n) + ">"; }
    Part2Ptr record(CheckFiles* w, const QString& messageID)
    {
        // Linear search of the window's HeadStack by message id: the first match wins, and nullptr
        // comes back when none matches.
        for (const Part2Ptr& p : w->HeadStack)
            if (p->MessageID == messageID)
                return p;
        return nullptr;
    }

    // Clearing servers_ stops the servers, which the loop tests do between cases.
    std::vector<std::unique_ptr<NntpServer>> servers_;
    std::vector<ServerRow> rows_;
};

}  // namespace

TEST_F(CheckExchangeTest, ArticlesOneServerLacksAreAskedOfTheOther)
{
    NntpServer& a = server("Alpha", "127.0.0.1", 1, "y");
    addArticles(a, "f", {1, 2});
    NntpServer& b = server("Beta", "localhost", 2, "n");
    addArticles(b, "f", {2, 3});
    addArticles(b, "g", {1});
    saveServers();
    queueFile("f.bin", entries("f", {1, 2, 3, 4}));
    queueFile("g.bin", entries("g", {1}));

    Downloader* d = downloader();
    CheckFiles* w = loaded();
    ASSERT_TRUE(finished(w)) << w->stStatus->text().toStdString();

    // Columns are name, parts, found and missing; a zero count shows as an empty cell, as in
    // "g.bin|1|1|".
    EXPECT_EQ(rowTexts(w), (QStringList{"f.bin|4|3|1", "g.bin|1|1|"}));
    EXPECT_EQ(w->TotalFound, 4);
    EXPECT_EQ(w->TotalMissing, 1);
    // One missing part out of five queued in all gives 20.0%.
    EXPECT_EQ(w->stStatus->text(), "All done. Parts missing = 20.0%");
    // The bar reads 0, not 100, once the check is done.
    EXPECT_EQ(w->bar->value(), 0);
    EXPECT_EQ(w->List->listIndex(), 1);
    EXPECT_TRUE(d->pbStart->isEnabled());
    EXPECT_FALSE(d->pbCheck->isEnabled());

    const Part2Ptr lost = record(w, id("f", 4));
    ASSERT_TRUE(lost);
    EXPECT_TRUE(lost->Missing);
    EXPECT_FALSE(lost->Found);
    // f4 carries one error from each of the two servers, and its Stamp stays empty.
    EXPECT_EQ(lost->ServerErrors.size(), 2);
    EXPECT_TRUE(lost->Stamp.isEmpty());
    for (int n : {1, 2, 3})
        EXPECT_TRUE(record(w, id("f", n))->Found) << n;
    // The article only the second server has was never counted missing.
    EXPECT_LE(record(w, id("f", 3))->ServerErrors.size(), 1);

    // One group for all, selected once; the server that wants none gets none.
    EXPECT_EQ(commands(a).count("GROUP alt.binaries.test"), 1);
    // Beta's row has SetGroup "n", so it never sends GROUP at all.
    EXPECT_FALSE(commands(b).join('\n').contains("GROUP"));
    EXPECT_TRUE(commands(a).contains(head("f", 4)));
    // Both servers were asked for f4 before it was booked missing.
    EXPECT_TRUE(commands(b).contains(head("f", 4)));
}

TEST_F(CheckExchangeTest, LogonsThatFailCheckNothing)
{
    struct Case {
        QByteArray greeting;
        QString user, password;
        QString status;
        QStringList commands;
    };
    const QString pass = "pw-Very-Secret";
    // With the right credentials the client logs on and then checks both articles. A wrong
    // password ends the check before any HEAD, leaving 2 unchecked. A 201 greeting with no
    // credentials checks normally, and a 502 greeting gets no command at all.
    const Case cases[] = {
        {"200 ready\r\n", "me", pass, "All done. All parts available.",
         {"AUTHINFO USER me", "AUTHINFO PASS " + pass, head("p", 1), head("p", 2)}},
        {"200 ready\r\n", "me", "wrong", "All done. Parts not checked = 2", {"AUTHINFO USER me", "AUTHINFO PASS wrong"}},
        {"201 no posting\r\n", "", "", "All done. All parts available.", {head("p", 1), head("p", 2)}},
        {"502 go away\r\n", "", "", "All done. Parts not checked = 2", {}},
    };
    queueFile("p.bin", entries("p", {1, 2}));
    // Debug logging stays on for the whole loop, so the log file can be searched for the password
    // afterwards.
    Code::DebugOn = true;
    Code::StartDebugMode();
    for (const Case& c : cases) {
        NntpServer& s = server("Auth");
        s.greeting = c.greeting;
        // Only the cases with a user make the server demand a logon, and it always expects the
        // right password; the row gets the case's own password.
        if (!c.user.isEmpty()) {
            s.user = "me";
            s.password = pass;
        }
        addArticles(s, "p", {1, 2});
        // Emptying Servers leaves only this case's row, since saveServers already cleared the
        // earlier pending ones.
        conn.exec("Delete from Servers");
        rows_.back().user = c.user;
        rows_.back().password = c.password;
        saveServers();

        CheckFiles* w = loaded();
        ASSERT_TRUE(finished(w)) << c.greeting.toStdString() << w->stStatus->text().toStdString();
        EXPECT_EQ(w->stStatus->text(), c.status) << c.greeting.toStdString() << c.password.toStdString();
        EXPECT_EQ(commands(s), c.commands) << c.greeting.toStdString() << c.password.toStdString();
        EXPECT_TRUE(downloader()->pbStart->isEnabled());
        w->close();
        // The old window is deleted so that the next loaded() builds a fresh one.
        delete CheckFiles::existing();
        servers_.clear();
    }
    QFile log(Code::DebugFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // No case may have written the password into the debug log.
    EXPECT_FALSE(log.readAll().contains(pass.toUtf8()));
    Code::DebugOn = false;
}

TEST_F(CheckExchangeTest, RefusedGroupsAreTriedInTurnThenCountAsAFailure)
{
    // The row has SetGroup "y", so this server is sent GROUP commands, and it refuses alt.refused.
    NntpServer& s = server("Groups", "127.0.0.1", 1, "y");
    s.refusedGroups = {"alt.refused"};
    addArticles(s, "a", {1, 2});
    addArticles(s, "b", {1});
    addArticles(s, "c", {1});
    saveServers();
    // Groups are tried in the stored order. a.bin names the refused group first and falls back to
    // alt.ok, while c.bin has no other group to fall back on.
    queueFile("a.bin", entries("a", {1, 2}), "alt.refused,alt.ok");
    queueFile("b.bin", entries("b", {1}), "alt.ok");
    queueFile("c.bin", entries("c", {1}), "alt.refused");

    CheckFiles* w = loaded();
    ASSERT_TRUE(finished(w)) << w->stStatus->text().toStdString();
    // The group last named stays the refused one, so the second article of
    // the first file is asked for at once.
    EXPECT_EQ(commands(s), (QStringList{"GROUP alt.refused", "GROUP alt.ok", head("a", 1), head("a", 2),
                                        "GROUP alt.ok", head("b", 1), "GROUP alt.refused"}));
    // c.bin's article counts as missing once its only group is refused, so 1 of 4 parts gives
    // 25.0%.
    EXPECT_EQ(rowTexts(w), (QStringList{"a.bin|2|2|", "b.bin|1|1|", "c.bin|1||1"}));
    EXPECT_EQ(w->stStatus->text(), "All done. Parts missing = 25.0%");
}

TEST_F(CheckExchangeTest, AnArticleFailedOnOneAddressIsNotAskedThereAgain)
{
    // Two rows, one address: the check tells servers apart by address, so
    // the article the first lacks is never put to the second.
    NntpServer& a = server("Alpha");
    addArticles(a, "x", {1});
    NntpServer& b = server("Beta");
    addArticles(b, "x", {1, 2});
    saveServers();
    queueFile("x.bin", entries("x", {1, 2}));
    b.holdGreeting = true;  // the first server does its work before this one greets

    CheckFiles* w = loaded();
    // The wait ends once Alpha's refusal of x2 is on record; only then is Beta let greet.
    ASSERT_TRUE(waitUntil([&] { return !record(w, id("x", 2))->ServerErrors.isEmpty(); }))
        << w->stStatus->text().toStdString();
    b.releaseHeld();
    ASSERT_TRUE(finished(w)) << w->stStatus->text().toStdString();
    EXPECT_EQ(w->TotalFound, 1);
    EXPECT_EQ(w->TotalMissing, 0);
    // Beta shares Alpha's address, so x2 is never put to it although Beta has the article.
    EXPECT_FALSE(commands(b).contains(head("x", 2)));
    // x2 is reported unchecked rather than missing: TotalMissing stays 0 and TotalFound counts
    // only x1.
    EXPECT_EQ(w->stStatus->text(), "All done. Parts not checked = 1");
}

TEST_F(CheckExchangeTest, ADroppedConnectionLeavesItsArticleToOthers)
{
    // Alpha drops the connection at its first HEAD.
    NntpServer& a = server("Alpha", "127.0.0.1");
    a.dropOn = "HEAD";
    NntpServer& b = server("Beta", "localhost");
    addArticles(b, "d", {1, 2, 3, 4, 5, 6, 7, 8});
    // Beta sends its replies in small pieces with pauses, stretching each reply out in time.
    b.chunkSize = 16;
    b.chunkDelayMs = 3;
    saveServers();
    queueFile("d.bin", entries("d", {1, 2, 3, 4, 5, 6, 7, 8}));

    CheckFiles* w = loaded();
    ASSERT_TRUE(finished(w)) << w->stStatus->text().toStdString();
    EXPECT_EQ(rowTexts(w), QStringList{"d.bin|8|8|"});
    EXPECT_EQ(w->stStatus->text(), "All done. All parts available.");
    // Alpha saw only the HEAD it dropped on.
    EXPECT_EQ(commands(a).size(), 1);
    // The drop left no server error on any article, so the article Alpha took was judged by Beta
    // alone.
    for (const Part2Ptr& p : w->HeadStack)
        EXPECT_TRUE(p->ServerErrors.isEmpty()) << p->MessageID.toStdString();
}

TEST_F(CheckExchangeTest, WhenTheOnlyServerDropsTheArticlesAreReportedUnchecked)
{
    NntpServer& a = server("Alpha");
    addArticles(a, "d", {1, 2, 3});
    a.dropOn = "HEAD";
    a.cutAfter = 3;  // "221" and then the line goes
    saveServers();
    queueFile("d.bin", entries("d", {1, 2, 3}));

    CheckFiles* w = loaded();
    ASSERT_TRUE(finished(w)) << w->stStatus->text().toStdString();
    // With the only server gone, none of the three articles is booked found or missing; all three
    // count as not checked.
    EXPECT_EQ(w->TotalFound + w->TotalMissing, 0);
    EXPECT_EQ(w->stStatus->text(), "All done. Parts not checked = 3");
    // Start is enabled again once the check ends this way.
    EXPECT_TRUE(downloader()->pbStart->isEnabled());
}

TEST_F(CheckExchangeTest, SilentServersAreGivenUpAfterAMinute)
{
    struct Case {
        const char* what;
        bool silent;
        QByteArray stallOn;
    };
    // One server never greets; the other greets and then stalls on its first HEAD.
    const Case cases[] = {{"silent", true, {}}, {"stalls on HEAD", false, "HEAD"}};
    queueFile("q.bin", entries("q", {1, 2}));
    // With the still clock, the deadline depends only on the time the test sets, not on real time.
    StillClock clock;
    platform::Clock::setSource(&clock);
    for (const Case& c : cases) {
        NntpServer& s = server("Quiet");
        addArticles(s, "q", {1, 2});
        s.silent = c.silent;
        s.stallOn = c.stallOn;
        s.cutAfter = 5;
        conn.exec("Delete from Servers");
        saveServers();

        CheckFiles* w = loaded();
        // The silent server has seen no command yet, and the stalling one exactly its HEAD.
        ASSERT_TRUE(waitUntil([&] { return s.connections == 1 && s.commands.size() == (c.silent ? 0 : 1); }));
        runEventsFor(100);
        // At the start time, the deadline check gives up on nothing.
        w->tDeadline_Action();
        EXPECT_FALSE(w->stStatus->text().startsWith("All done.")) << c.what;

        // 59 seconds after the start is still within the limit; 2 more seconds, 61 in all, are
        // past it.
        clock.at = clock.at.addSecs(59);
        w->tDeadline_Action();
        EXPECT_FALSE(w->stStatus->text().startsWith("All done.")) << c.what;
        clock.at = clock.at.addSecs(2);
        w->tDeadline_Action();
        EXPECT_EQ(w->stStatus->text(), "All done. Parts not checked = 2") << c.what;
        EXPECT_TRUE(downloader()->pbStart->isEnabled()) << c.what;
        // Giving up closes the client's connection, which the server then sees.
        EXPECT_TRUE(waitUntil([&] { return s.openConnections() == 0; })) << c.what;
        w->close();
        delete CheckFiles::existing();
        servers_.clear();
    }
}

TEST_F(CheckExchangeTest, RepliesSplitIntoPiecesAreJudgedWhole)
{
    NntpServer& s = server("Split");
    s.user = "me";
    s.password = "pw";
    // Every reply, the greeting and logon replies included, arrives two bytes at a time, so a
    // status line must be gathered whole before it is judged.
    s.chunkSize = 2;
    s.chunkDelayMs = 1;
    addArticles(s, "s", {1, 2, 4});
    rows_.back().user = "me";
    rows_.back().password = "pw";
    saveServers();
    queueFile("s.bin", entries("s", {1, 2, 3, 4}));

    CheckFiles* w = loaded();
    ASSERT_TRUE(finished(w)) << w->stStatus->text().toStdString();
    // s3 is missing out of four parts, which gives 25.0%.
    EXPECT_EQ(rowTexts(w), QStringList{"s.bin|4|3|1"});
    EXPECT_EQ(w->stStatus->text(), "All done. Parts missing = 25.0%");
}

TEST_F(CheckExchangeTest, StopEndsEachConnectionAtItsNextReply)
{
    NntpServer& s = server("Slow", "127.0.0.1", 2);
    addArticles(s, "t", {1, 2});
    s.chunkSize = 8;
    s.chunkDelayMs = 20;
    saveServers();
    queueFile("t.bin", entries("t", {1, 2}));

    CheckFiles* w = loaded();
    // Stop is clicked right after loading, before either connection has had a reply.
    w->pbStop_Action();
    ASSERT_TRUE(finished(w)) << w->stStatus->text().toStdString();
    EXPECT_FALSE(w->pbStop->isEnabled());
    // Neither connection sent a command, the logon included.
    EXPECT_TRUE(s.commands.isEmpty());
    // Both articles count as not checked.
    EXPECT_EQ(w->stStatus->text(), "All done. Parts not checked = 2");
}

TEST_F(CheckExchangeTest, AServerOverTlsIsCheckedLikeAnyOther)
{
    // Without test certificates the test is skipped rather than failed.
    if (!TestCertificates::get().ok())
        GTEST_SKIP() << TestCertificates::get().error.toStdString();
    // Trusting the test CA lets the client accept the loopback server's certificate; TearDown
    // clears it again.
    platform::NewsSocket::setTrustedCertificates({TestCertificates::get().ca});
    NntpServer& s = server("Secure", "127.0.0.1", 1, "n", true);
    addArticles(s, "e", {1});
    saveServers();
    queueFile("e.bin", entries("e", {1, 2}));

    CheckFiles* w = loaded();
    ASSERT_TRUE(finished(w)) << w->stStatus->text().toStdString();
    // e2 is missing, and 1 of 2 gives 50.0%.
    EXPECT_EQ(rowTexts(w), QStringList{"e.bin|2|1|1"});
    EXPECT_EQ(w->stStatus->text(), "All done. Parts missing = 50.0%");
}

TEST_F(CheckExchangeTest, TotalsShowTheMissingShareAndTheProgress)
{
    struct Case {
        qint64 parts, found, missing;
        const char* status;
        int bar;
    };
    // The missing share is missing over parts, shown to one decimal with no leading zero: 1/7
    // gives 14.3%, 1/10000 gives .0% and 1/200 gives .5%. The bar is (found + missing) over parts
    // as a percentage, cut rather than rounded: 3/7 gives 42, and 11/200 gives 5 from 5.5.
    const Case cases[] = {
        {7, 2, 1, "Parts missing = 14.3%", 42},
        {10000, 0, 1, "Parts missing = .0%", 0},
        {200, 10, 1, "Parts missing = .5%", 5},
        {4, 0, 4, "Parts missing = 100.0%", 100},
        {100, 29, 0, "All parts available so far.", 29},
    };
    CheckFiles* w = window();
    for (const Case& c : cases) {
        w->TotalParts = c.parts;
        w->TotalFound = c.found;
        w->TotalMissing = c.missing;
        w->UpdateTotals();
        EXPECT_EQ(w->stStatus->text(), c.status) << c.parts;
        EXPECT_EQ(w->bar->value(), c.bar) << c.parts;
    }
}

TEST_F(CheckExchangeTest, AConnectionWithNothingFreeWaitsForArticlesAnotherServerMayHandBack)
{
    StillClock clock;
    platform::Clock::setSource(&clock);
    NntpServer& a = server("Alpha", "127.0.0.1");
    addArticles(a, "w", {1, 2});
    a.holdGreeting = true;  // greets once the other server has taken the first article
    NntpServer& b = server("Beta", "localhost");
    addArticles(b, "w", {1, 2});
    // Beta takes w1 and then never answers its HEAD.
    b.stallOn = "HEAD";
    saveServers();
    queueFile("w.bin", entries("w", {1, 2}));

    CheckFiles* w = loaded();
    // Beta holds w1 before Alpha is let greet, so Alpha gets w2.
    ASSERT_TRUE(waitUntil([&] { return b.commands.contains(head("w", 1).toUtf8()); }));
    a.releaseHeld();
    // Alpha has found w2 and now has nothing left to take.
    ASSERT_TRUE(waitUntil([&] { return w->TotalFound == 1; }));
    runEventsFor(100);
    // Beta was asked only for w1.
    EXPECT_EQ(commands(b), QStringList{head("w", 1)});
    EXPECT_FALSE(w->Finished());  // the first server has not logged off

    // The silent server is given up; its article goes to the one waiting.
    clock.at = clock.at.addSecs(61);
    // The deadline check runs 61 seconds past the start, beyond the limit the silent-server test
    // showed.
    w->tDeadline_Action();
    ASSERT_TRUE(finished(w)) << w->stStatus->text().toStdString();
    // Alpha asked for w2 first, then for the w1 handed back from Beta.
    EXPECT_EQ(commands(a), (QStringList{head("w", 2), head("w", 1)}));
    EXPECT_EQ(w->TotalFound, 2);
    EXPECT_EQ(w->stStatus->text(), "All done. All parts available.");
}

TEST_F(CheckExchangeTest, AReplyOnAConnectionWaitingForWorkBooksNothing)
{
    // Neither server has either article. The first server follows its
    // refusal with a stray status line, which reaches its connection while
    // that connection waits for the article the other server still holds.
    NntpServer& a = server("Alpha", "127.0.0.1");
    // Alpha answers every HEAD with a refusal followed by a stray status line, sent in 16-byte
    // pieces 30 ms apart.
    a.fixedReplies.insert("HEAD", "430 No such article\r\n205 Closing connection\r\n");
    a.chunkSize = 16;
    a.chunkDelayMs = 30;
    a.holdGreeting = true;  // greets once the other server has taken the first article
    NntpServer& b = server("Beta", "localhost");
    // Beta keeps its HEAD unanswered until released, so z1 stays out of Alpha's reach.
    b.holdOn = "HEAD";
    saveServers();
    queueFile("z.bin", entries("z", {1, 2}));

    CheckFiles* w = loaded();
    ASSERT_TRUE(waitUntil([&] { return b.commands.contains(head("z", 1).toUtf8()); }));
    a.releaseHeld();
    // Alpha has been sent z2.
    ASSERT_TRUE(waitUntil([&] { return a.commands.contains(head("z", 2).toUtf8()); }));
    // Both lines have gone out; the client reads what has come in at its
    // next turn of the event loop.
    ASSERT_TRUE(waitUntil([&] { return a.quiet(); }));
    // The client gets 250 ms to read the refusal and the stray line.
    runEventsFor(250);
    // The stray line, arriving while Alpha's connection waits for work, booked nothing as found.
    EXPECT_EQ(w->TotalFound, 0);
    EXPECT_FALSE(record(w, id("z", 2))->Found);

    // Once Beta answers, neither server has any article, so both end missing and 2 of 2 gives
    // 100.0%.
    b.releaseHeld();
    ASSERT_TRUE(finished(w)) << w->stStatus->text().toStdString();
    EXPECT_EQ(w->TotalFound, 0);
    EXPECT_EQ(w->TotalMissing, 2);
    EXPECT_EQ(rowTexts(w), QStringList{"z.bin|2||2"});
    EXPECT_EQ(w->stStatus->text(), "All done. Parts missing = 100.0%");
}
