// The choice of a connection's next part, the download feeder, failed
// parts, suspension and resumption, and the per-connection switch. No
// network: the connections' sockets never connect here.
#include "download/DownloadFixture.h"

#include <QTcpServer>

namespace {

quint16 closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

class Scheduling : public DownloadTest {
protected:
    void SetUp() override
    {
        DownloadTest::SetUp();
        startDebugLog();
        platform::Clock::setSource(&clock);
    }
    // n connections of server A, all on a port where nobody listens,
    // polled and logged on as far as scheduling can tell.
    Downloader* connections(int n)
    {
        addServer("A", n, "127.0.0.1", closedPort());
        Downloader* d = downloader();
        Code::Downloading = true;
        d->pbStart->setEnabled(false);
        for (int i = 0; i < n; ++i) {
            d->tScan[i]->start();
            d->aServers[i]->State = "Connected";
            d->aServers[i]->Connected = true;
        }
        return d;
    }
    static QStringList ids(const PartStack& stack)  // from the end, taken first
    {
        QStringList out;
        for (auto it = stack.rbegin(); it != stack.rend(); ++it)
            out << (*it)->MessageID;
        return out;
    }
    static void mainStack(int n)
    {
        for (int k = 1; k <= n; ++k)
            Code::aStack.push_front(makePart("m" + QString::number(k), k, "m.bin"));
    }
    FakeClock clock;
};

}  // namespace

TEST_F(Scheduling, GetNextEndsWaitsOrTakesThePartInThisOrder)
{
    Downloader* d = connections(1);
    NewsServer& s = *d->aServers[0];

    // No part yet: wait, asking again at the next tick.
    d->GetNext(0);
    EXPECT_EQ(d->stState[0]->text(), "No parts queued.");
    EXPECT_TRUE(d->aCallGetNext[0]);
    EXPECT_TRUE(d->tScan[0]->isActive());

    // Parts in the order given; four digits in the label.
    s.SetGroup = false;
    give(d, 0, makePart("A", 7, "f.bin"));
    give(d, 0, makePart("B", 8, "f.bin"));
    d->GetNext(0);
    EXPECT_EQ(d->aParts[0]->MessageID, "A");
    EXPECT_EQ(d->stFilename[0]->text(), "Part 0007 of f.bin");
    EXPECT_EQ(s.State, "sent article");

    // The error limit is met before a part is taken.
    d->aParts[0] = nullptr;
    d->stErrors[0]->setText("4");
    d->GetNext(0);
    EXPECT_EQ(d->aParts[0]->MessageID, "B");
    d->aParts[0] = nullptr;
    give(d, 0, makePart("C", 9, "f.bin"));
    d->stErrors[0]->setText("5");
    d->GetNext(0);
    EXPECT_EQ(s.State, "Suspended");
    EXPECT_EQ(d->aResumeTime[0], clock.now().addSecs(300));
    EXPECT_FALSE(d->tScan[0]->isActive());
    EXPECT_EQ(d->stState[0]->text(), "Logged off");
    EXPECT_EQ(Code::eStack.size(), 1u);  // its stack went to the error stack
    EXPECT_TRUE(debugLog().contains("GetNext(0): Logging off. Error limit exceeded."));
}

TEST_F(Scheduling, GetNextLogsOffOnStopUntickedBoxOrWhenAllIsDone)
{
    const struct {
        const char* why;
        const char* state;
        const char* log;
    } cases[] = {
        {"stop", "Stop", "Logging off. StopFlag set."},
        {"box", "Connected", "Logging off. User un-checked box."},
        {"limit0", "Suspended", "Logging off. Error limit exceeded."},
        {"done", "Connected", "Logging off. No more parts."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Downloader* d = connections(1);
        const QString why = c.why;
        Code::StopFlag = why == "stop";
        Code::ServerErrorLimit = why == "limit0" ? 0 : 5;
        Code::AllFilesDone = why == "done";
        if (why == "box")
            d->boxOn[0]->setChecked(false);
        d->GetNext(0);
        EXPECT_EQ(d->aServers[0]->State, c.state);
        EXPECT_FALSE(d->tScan[0]->isActive());
        EXPECT_TRUE(debugLog().contains(c.log));
        delete d;
        conn.exec("Delete from Servers");
        Code::StopFlag = false;
    }
}

TEST_F(Scheduling, PartsAlreadyPresentAreSkippedWithoutBeingCountedAgain)
{
    addFile(addNzb("n.nzb"), "have.bin", segments(2, "h"));
    touchDownload("done.bin");
    touchDownload("both.bin");
    touchPart("both.bin", 1);
    touchPart("have.bin", 2);
    Downloader* d = connections(1);
    queue();
    for (const PartPtr& p : {makePart("x1", 1, "done.bin"), makePart("x2", 1, "both.bin"),
                             makePart("h2", 2, "have.bin")}) {
        give(d, 0, p);
        d->GetNext(0);
        EXPECT_FALSE(Code::aActiveParts.contains(p->MessageID)) << p->MessageID.toStdString();
        EXPECT_TRUE(d->aCallGetNext[0]);
        EXPECT_EQ(d->aParts[0], nullptr);
        EXPECT_EQ(d->aServers[0]->State, "Connected");  // nothing sent
        d->aCallGetNext[0] = false;
    }
    EXPECT_EQ(list()->cell(0, 3), "1");  // the part file counted at the load, not again
    EXPECT_TRUE(queue()->DecodeStack.empty());
    const QString log = debugLog();
    EXPECT_TRUE(log.contains("Already have in Downloads folder: Part done.bin-1"));
    EXPECT_TRUE(log.contains("Already have in Downloads folder: Part both.bin-1"));
    EXPECT_TRUE(log.contains("Already have in Parts folder:have.bin-p00002.txt - have.bin-2"));
}

// A part file left empty by a power cut names no article: the program
// always saves the status line, so the part is fetched again.
TEST_F(Scheduling, APartFileThatNamesNoArticleIsFetchedAgain)
{
    addFile(addNzb("n.nzb"), "cut.bin", segments(2, "c"));
    touch(Code::fParts.get() + "/cut.bin-p00001.txt", "");
    Downloader* d = connections(1);
    queue();
    EXPECT_EQ(list()->cell(0, 3), "");  // not counted at the load
    const PartPtr p = makePart("c1", 1, "cut.bin");
    give(d, 0, p);
    d->GetNext(0);
    EXPECT_EQ(d->aParts[0], p);  // asked of the server
    EXPECT_TRUE(debugLog().contains("Part file naming no article in Parts folder, fetching: cut.bin-p00001.txt - cut.bin-1"));
}

TEST_F(Scheduling, GroupsAreSelectedOnlyWhenTheyChange)
{
    Downloader* d = connections(1);
    d->aServers[0]->SetGroup = true;
    const struct {
        QStringList groups;
        qint64 iGroups;
        const char* state;
        const char* newsgroup;
    } steps[] = {
        {{"alt.a"}, 0, "sent group", "alt.a"},
        {{"ALT.A"}, 0, "sent article", "alt.a"},  // letter case does not count
        {{"alt.b"}, 0, "sent group", "alt.b"},
        {{"alt.c", "alt.b"}, 2, "sent group", "alt.c"},  // every group refused elsewhere: from the first again
        {{}, 0, "sent article", "alt.c"},
    };
    for (const auto& step : steps) {
        PartPtr p = makePart("g", 1, "g.bin", step.groups);
        p->iGroups = step.iGroups;
        d->aParts[0] = nullptr;
        give(d, 0, p);
        d->GetNext(0);
        EXPECT_EQ(d->aServers[0]->State, step.state) << step.groups.join(",").toStdString();
        EXPECT_EQ(d->aNewsgroup[0], step.newsgroup);
    }
    // Without group selection no GROUP is ever sent.
    d->aServers[0]->SetGroup = false;
    d->aNewsgroup[0].clear();
    d->aParts[0] = nullptr;
    give(d, 0, makePart("g", 1, "g.bin", {"alt.z"}));
    d->GetNext(0);
    EXPECT_EQ(d->aServers[0]->State, "sent article");
    EXPECT_TRUE(d->aNewsgroup[0].isEmpty());
}

TEST_F(Scheduling, APartNoServerCouldBeAskedForIsDropped)
{
    Downloader* d = connections(1);
    d->aServers[0]->SetGroup = false;
    for (const PartPtr& p : {makePart("bad\r\nQUIT", 1, "b.bin"), makePart("", 2, "b.bin"),
                             makePart("ok", 3, "a/b.bin")}) {
        give(d, 0, p);
        d->GetNext(0);
        EXPECT_EQ(d->aParts[0], nullptr);
        EXPECT_EQ(d->aServers[0]->State, "Connected");
        EXPECT_FALSE(Code::aActiveParts.contains(p->MessageID));
    }
}

TEST_F(Scheduling, TheFeederTopsUpLoggedOnConnectionsToThreeParts)
{
    Downloader* d = connections(3);
    // Nobody eligible: nothing moves.
    for (int i = 0; i < 3; ++i)
        d->aServers[i]->Connected = false;
    mainStack(10);
    d->tFeed_Action();
    EXPECT_EQ(Code::aStack.size(), 10u);

    // Two eligible, ten parts: three each, in the order they left.
    d->aServers[0]->Connected = true;
    d->aServers[2]->Connected = true;
    d->tFeed_Action();
    EXPECT_EQ(Code::aStack.size(), 4u);
    EXPECT_EQ(ids(d->aServers[0]->aStack), (QStringList{"m1", "m3", "m5"}));
    EXPECT_EQ(ids(d->aServers[2]->aStack), (QStringList{"m2", "m4", "m6"}));
    EXPECT_TRUE(d->aServers[1]->aStack.empty());

    // Full stacks take nothing; stalled and switched-off connections neither.
    d->tFeed_Action();
    EXPECT_EQ(Code::aStack.size(), 4u);
    d->aServers[1]->Connected = true;
    d->aServers[1]->Stalled = true;
    d->tFeed_Action();
    EXPECT_TRUE(d->aServers[1]->aStack.empty());
    d->aServers[1]->Stalled = false;
    d->aServers[1]->Active = false;
    d->tFeed_Action();
    EXPECT_TRUE(d->aServers[1]->aStack.empty());

    // Two parts for three connections with room.
    for (int i = 0; i < 3; ++i) {
        d->aServers[i]->aStack.clear();
        d->aServers[i]->Active = true;
    }
    Code::aStack.clear();
    mainStack(2);
    d->tFeed_Action();
    EXPECT_EQ(ids(d->aServers[0]->aStack), QStringList{"m1"});
    EXPECT_EQ(ids(d->aServers[1]->aStack), QStringList{"m2"});
    EXPECT_TRUE(d->aServers[2]->aStack.empty());
}

TEST_F(Scheduling, ErrorPartsGoFirstToConnectionsThatHaveNotFailedThem)
{
    Downloader* d = connections(2);
    // A connection with two main parts gets the error part next.
    mainStack(2);
    d->aServers[1]->Connected = false;
    d->tFeed_Action();
    ASSERT_EQ(d->aServers[0]->aStack.size(), 2u);
    PartPtr failedElsewhere = makePart("e1", 1, "e.bin");
    failedElsewhere->Errors = {1};
    Code::eStack.push_front(failedElsewhere);
    d->tFeed_Action();
    EXPECT_EQ(ids(d->aServers[0]->aStack), (QStringList{"e1", "m1", "m2"}));
    EXPECT_TRUE(debugLog().contains("Error Part: e.bin-1 added to stack of: A-1"));

    // The oldest error part failed on connection 0: it gets a main part and
    // the error part goes to connection 1.
    for (int i = 0; i < 2; ++i)
        d->aServers[i]->aStack.clear();
    d->aServers[1]->Connected = true;
    mainStack(1);
    PartPtr failedHere = makePart("e2", 2, "e.bin");
    failedHere->Errors = {0};
    Code::eStack.push_front(failedHere);
    d->tFeed_Action();
    EXPECT_EQ(ids(d->aServers[0]->aStack), QStringList{"m1"});
    EXPECT_EQ(ids(d->aServers[1]->aStack), QStringList{"e2"});

    // With the main stack empty, a part connection 0 failed does not stop
    // the newer error parts behind it, nor connection 1 from taking it.
    for (int i = 0; i < 2; ++i)
        d->aServers[i]->aStack.clear();
    Code::eStack.clear();
    PartPtr newer = makePart("e3", 3, "e.bin");
    Code::eStack.push_front(failedHere);
    Code::eStack.push_front(newer);
    d->tFeed_Action();
    EXPECT_EQ(ids(d->aServers[0]->aStack), QStringList{"e3"});
    EXPECT_EQ(ids(d->aServers[1]->aStack), QStringList{"e2"});
    EXPECT_TRUE(Code::eStack.empty());
}

TEST_F(Scheduling, AFailedPartWaitsForEverySwitchedOnConnectionThenIsGivenUp)
{
    addFile(addNzb("n.nzb"), "p.bin", segments(1, "p"));
    Downloader* d = connections(3);
    queue();
    const PartPtr p = makePart("p1", 1, "p.bin");
    Code::aActiveParts.add("p1");

    // Nothing in hand: nothing counted, nothing logged.
    d->ReleasePart(0, true);
    EXPECT_EQ(d->stErrors[0]->text(), "");
    EXPECT_FALSE(debugLog().contains("can't get part"));

    d->aParts[0] = p;
    d->stFilename[0]->setText("Part 0001 of p.bin");
    d->ReleasePart(0, true);
    EXPECT_EQ(d->stErrors[0]->text(), "1");
    EXPECT_EQ(p->Errors, std::vector<qint64>{0});
    EXPECT_EQ(Code::eStack.front(), p);
    EXPECT_EQ(d->aParts[0], nullptr);
    EXPECT_EQ(d->stFilename[0]->text(), "Part 0001 of p.bin");
    EXPECT_EQ(list()->cell(0, 4), "1");

    // A suspended connection is waited for; a switched-off one is not.
    d->aServers[1]->State = "Suspended";
    d->aServers[2]->Active = false;
    Code::eStack.clear();
    d->aParts[2] = p;
    d->ReleasePart(2, true);
    EXPECT_EQ(Code::eStack.size(), 1u);
    EXPECT_EQ(p->Errors, (std::vector<qint64>{0, 2}));

    Code::eStack.clear();
    d->aParts[1] = p;
    d->stFilename[1]->setText("Part 0001 of p.bin");
    d->ReleasePart(1, true);
    EXPECT_TRUE(Code::eStack.empty());
    EXPECT_EQ(p->Errors, (std::vector<qint64>{0, 2, 1}));
    EXPECT_FALSE(Code::aActiveParts.contains("p1"));
    EXPECT_EQ(d->stFilename[1]->text(), "");
    EXPECT_EQ(list()->cell(0, 4), "3");
    EXPECT_TRUE(debugLog().contains("All active servers have returned errors for Part: p.bin-1. Will give up"));
}

TEST_F(Scheduling, ASuspendedConnectionCountsDownAndComesBack)
{
    Downloader* d = connections(1);
    clock.setNow(QDateTime(QDate(2024, 5, 1), QTime(10, 57, 30)));
    d->stErrors[0]->setText("5");
    d->stErrors[0]->setToolTip("Last error: 430");
    d->GetNext(0);
    ASSERT_EQ(d->aServers[0]->State, "Suspended");
    const struct {
        QTime at;
        const char* shown;
    } ticks[] = {
        {QTime(10, 57, 32), "Suspended for 5 min"},
        {QTime(10, 58, 0), "Suspended for 4 min"},
        {QTime(10, 59, 58), "Suspended for 3 min"},
        {QTime(11, 1, 32), "Resuming in 58"},
        {QTime(11, 2, 30), "Resuming in 0"},
    };
    for (const auto& t : ticks) {
        clock.setNow(QDateTime(QDate(2024, 5, 1), t.at));
        d->tResume_Action();
        EXPECT_EQ(d->stState[0]->text(), t.shown) << t.at.toString().toStdString();
        EXPECT_EQ(d->aServers[0]->State, "Suspended");
    }
    clock.setNow(QDateTime(QDate(2024, 5, 1), QTime(11, 2, 31)));
    d->tResume_Action();
    EXPECT_EQ(d->aServers[0]->State, "Connecting");
    EXPECT_EQ(d->stState[0]->text(), "Connecting");
    EXPECT_EQ(d->stErrors[0]->text(), "");
    EXPECT_EQ(d->stErrors[0]->toolTip(), "");
    EXPECT_TRUE(d->tScan[0]->isActive());
    EXPECT_TRUE(d->aServers[0]->Active);
    EXPECT_EQ(d->aLastResponse[0], clock.now());  // a fresh stall clock

    // Across the hour, and with no pause at all.
    const struct {
        qint64 minutes;
        QTime at;
        const char* shown;
    } more[] = {{5, QTime(10, 58, 0), "Suspended for 5 min"}, {0, QTime(9, 0, 0), "Resuming in 0"}};
    for (const auto& m : more) {
        Code::ServerErrorMinutes = m.minutes;
        clock.setNow(QDateTime(QDate(2024, 5, 1), m.at));
        d->aServers[0]->State = "Suspended";
        d->tScan[0]->stop();
        d->SetResumeTime(0);
        d->tResume_Action();
        EXPECT_EQ(d->stState[0]->text(), m.shown);
    }
    clock.advance(1);
    d->tResume_Action();
    EXPECT_EQ(d->aServers[0]->State, "Connecting");
}

TEST_F(Scheduling, ASuspendedConnectionSwitchedOffIsNotBroughtBackAndTheRunEndsWithoutIt)
{
    Downloader* d = connections(3);
    clock.setNow(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0)));
    d->LogOff(2);  // done with its parts
    for (int i = 0; i < 2; ++i) {
        d->stErrors[i]->setText("5");
        d->GetNext(i);
        ASSERT_EQ(d->aServers[i]->State, "Suspended");
    }
    d->tResume_Action();
    ASSERT_EQ(d->stState[1]->text(), "Suspended for 5 min");

    // Cleared by the user: it leaves the run at once.
    d->boxOn[1]->setChecked(false);
    EXPECT_EQ(d->stState[1]->text(), "Logged off");
    EXPECT_FALSE(d->pbStart->isEnabled());  // connection 0 is still waited for

    // A box cleared while its change was not acted on: the pause's end
    // looks at it too.
    {
        const QSignalBlocker quiet(d->boxOn[0]);
        d->boxOn[0]->setChecked(false);
    }
    clock.advance(5 * 60 + 1);
    d->tResume_Action();
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(d->aServers[i]->State, "Connecting") << i;
        EXPECT_FALSE(d->tScan[i]->isActive()) << i;
        EXPECT_EQ(d->stState[i]->text(), "Logged off") << i;
    }
    EXPECT_TRUE(d->pbStart->isEnabled());
    EXPECT_FALSE(Code::Downloading);
    d->tResume_Action();
    EXPECT_EQ(d->stState[0]->text(), "Logged off");
}

TEST_F(Scheduling, TheBoxActsAtOnceDuringARunAndOnlyOnItselfOutsideOne)
{
    Downloader* d = connections(2);
    // During a run: unticking switches off and hands the waiting parts on.
    give(d, 0, makePart("a", 1, "f.bin"));
    give(d, 0, makePart("b", 2, "f.bin"));
    d->boxOn[0]->setChecked(false);
    EXPECT_FALSE(d->aServers[0]->Active);
    EXPECT_TRUE(d->aServers[0]->aStack.empty());
    EXPECT_EQ(Code::eStack.size(), 2u);
    EXPECT_TRUE(d->tScan[0]->isActive());  // it finishes its part first

    // Ticking a connection still at work keeps its exchange as it is.
    d->stErrors[0]->setText("2");
    d->boxOn[0]->setChecked(true);
    EXPECT_TRUE(d->aServers[0]->Active);
    EXPECT_EQ(d->aServers[0]->State, "Connected");
    EXPECT_EQ(d->stErrors[0]->text(), "2");

    // Ticking a logged-off (or suspended) connection brings it in.
    d->aServers[1]->State = "Suspended";
    d->LogOff(1);
    d->stErrors[1]->setText("5");
    d->aNewsgroup[1] = "alt.x";
    d->boxOn[1]->setChecked(false);
    d->boxOn[1]->setChecked(true);
    EXPECT_EQ(d->aServers[1]->State, "Connecting");
    EXPECT_EQ(d->stState[1]->text(), "Connecting");
    EXPECT_EQ(d->stErrors[1]->text(), "");
    EXPECT_TRUE(d->aNewsgroup[1].isEmpty());
    EXPECT_TRUE(d->tScan[1]->isActive());

    // Outside a run only the box and the connection's switch change.
    for (int i = 0; i < 2; ++i)
        d->LogOff(i);
    ASSERT_TRUE(d->pbStart->isEnabled());
    d->boxOn[1]->setChecked(false);
    EXPECT_FALSE(d->aServers[1]->Active);
    d->boxOn[1]->setChecked(true);
    EXPECT_TRUE(d->aServers[1]->Active);
    EXPECT_FALSE(d->tScan[1]->isActive());
    EXPECT_EQ(d->stState[1]->text(), "Logged off");
}

TEST_F(Scheduling, FailedPartsAreJudgedAgainWhenAConnectionLeavesOrJoins)
{
    addFile(addNzb("n.nzb"), "p.bin", segments(2, "p"));
    Downloader* d = connections(3);
    queue();
    // Connection 0 was told p1 does not exist and failed p2 otherwise.
    const PartPtr p1 = makePart("p1", 1, "p.bin");
    p1->Errors = {0};
    p1->NotFound = {0};
    const PartPtr p2 = makePart("p2", 2, "p.bin");
    p2->Errors = {0};
    for (const PartPtr& p : {p1, p2}) {
        Code::aActiveParts.add(p->MessageID);
        Code::eStack.push_front(p);
    }

    // Switched off, or suspended: the others still wait for connection 2.
    d->boxOn[1]->setChecked(false);
    d->aServers[2]->State = "Suspended";
    d->SetResumeTime(2);
    d->LogOff(2);
    EXPECT_EQ(Code::eStack.size(), 2u);

    // Connection 2 unticked while suspended: nobody on is left to ask.
    d->boxOn[2]->setChecked(false);
    EXPECT_TRUE(Code::eStack.empty());
    EXPECT_TRUE(Code::aGivenUpParts.contains("p1"));  // for the run
    EXPECT_FALSE(Code::aGivenUpParts.contains("p2"));  // until the queue feeder stacks it again
    EXPECT_FALSE(Code::aActiveParts.contains("p1") || Code::aActiveParts.contains("p2"));
    EXPECT_TRUE(debugLog().contains("No active server has Part: p.bin-1. Giving up until the next Start."));
    EXPECT_TRUE(debugLog().contains("All active servers have returned errors for Part: p.bin-2. Will give up"));

    // Its pause over, it stays switched off.
    clock.advance(5 * 60 + 1);
    d->tResume_Action();
    EXPECT_EQ(d->stState[2]->text(), "Logged off");
    EXPECT_TRUE(Code::eStack.empty());

    // Connection 2 ticked again, with the queue done meanwhile: it is
    // offered p1, and the queue is not done after all.
    Code::AllFilesDone = true;
    queue()->tFeed->stop();
    d->boxOn[2]->setChecked(true);
    EXPECT_EQ(d->aServers[2]->State, "Connecting");
    ASSERT_EQ(Code::eStack.size(), 1u);
    EXPECT_EQ(Code::eStack.front(), p1);
    EXPECT_EQ(p1->Errors, std::vector<qint64>{0});
    EXPECT_TRUE(Code::aActiveParts.contains("p1"));
    EXPECT_FALSE(Code::aGivenUpParts.contains("p1"));
    EXPECT_FALSE(Code::AllFilesDone);
    EXPECT_TRUE(queue()->tFeed->isActive());

    // Connection 2 is refused p1 too, and connection 1 is still off: given
    // up again. Connection 0 joining again does not bring it back (it was
    // refused it), connection 1 does.
    Code::eStack.clear();
    d->aParts[2] = p1;
    p1->NotFound.push_back(2);
    d->ReleasePart(2, false);
    EXPECT_TRUE(Code::aGivenUpParts.contains("p1"));
    d->LogOff(0);
    d->boxOn[0]->setChecked(false);
    d->boxOn[0]->setChecked(true);
    EXPECT_TRUE(Code::aGivenUpParts.contains("p1"));
    EXPECT_TRUE(Code::eStack.empty());
    d->boxOn[1]->setChecked(true);
    EXPECT_FALSE(Code::aGivenUpParts.contains("p1"));
    ASSERT_EQ(Code::eStack.size(), 1u);
    EXPECT_EQ(Code::eStack.front(), p1);
    EXPECT_EQ(p1->Errors, (std::vector<qint64>{0, 2}));
}
