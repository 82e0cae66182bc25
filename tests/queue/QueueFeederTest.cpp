/*
 * Exercises the queue's feeder tick, which takes one row of the queue list that still needs parts
 * and pushes that file's unfetched parts onto the global part stack `Code::aStack`. Each test
 * seeds the database through the fixture, builds the queue, calls `StartFeeder` and then calls
 * `tFeed_Action` by hand instead of waiting on the timer. The shared globals `aStack`,
 * `aActiveParts`, `aGivenUpParts`, `FeedListPointer`, `AllFilesDone` and `StopFlag` are reset in
 * `SetUp`, and again inside each case loop, because every case inherits what the one before it
 * left. Stack contents are read from the back, which is the end taken first.
 */
#include "QueueFixture.h"

#include <QTimer>

namespace {

// The message-ids on the global stack from its end (taken first) to its front.
QStringList takeOrder()
{
    QStringList ids;
    // Walking from `rbegin` puts the element taken first at index 0, so the expected lists in the
    // tests read in fetch order.
    for (auto it = Code::aStack.rbegin(); it != Code::aStack.rend(); ++it)
        ids << (*it)->MessageID;
    return ids;
}

void fillStack(size_t n)
{
    // Clearing first leaves exactly n blank parts; only their count matters to the refill
    // threshold.
    Code::aStack.clear();
    for (size_t i = 0; i < n; ++i)
        Code::aStack.push_front(std::make_shared<Part>());
}

}  // namespace

TEST_F(QueueTest, FeederStacksTheMissingPartsOfOneFilePerTick)
{
    const qint64 nzb = addNzb("n.nzb");
    addFile(nzb, "a.rar", {{1, 100, "a1"}, {2, 200, "a2"}, {3, 300, "a3"}}, "alt.x,alt.y");
    addFile(nzb, "b.rar", segments(2, "b"));
    touchPart("a.rar", 2);  // saved before: counted, never fetched again
    Queue* q = queue();
    // Column 3 holds the count of parts done, and the one saved part file already gives "1" at
    // load.
    EXPECT_EQ(list()->cell(0, 3), "1");
    q->StartFeeder();
    EXPECT_TRUE(q->tFeed->isActive());
    EXPECT_EQ(list()->listIndex(), 0);

    // The first tick serves row 0 only: a2 is skipped because its part file exists, while a1 and
    // a3 are stacked carrying the file name, the byte size, the comma-separated groups split into
    // a list, group index 0 and no errors.
    q->tFeed_Action();
    EXPECT_EQ(takeOrder(), (QStringList{"a1", "a3"}));
    const Part& first = *Code::aStack.back();
    EXPECT_EQ(first.Number, 1);
    EXPECT_EQ(first.Filename, "a.rar");
    EXPECT_EQ(first.Bytes, 100);
    EXPECT_EQ(first.aGroups, (QStringList{"alt.x", "alt.y"}));
    EXPECT_EQ(first.iGroups, 0);
    EXPECT_TRUE(first.Errors.empty());
    // Every stacked message-id is marked active; the saved one is not.
    EXPECT_TRUE(Code::aActiveParts.contains("a3"));
    EXPECT_FALSE(Code::aActiveParts.contains("a2"));
    // The pointer moves on to the next row, ready for the next tick.
    EXPECT_EQ(Code::FeedListPointer, 1);

    // The second tick serves b.rar; because that is the last row, the pointer wraps to 0.
    q->tFeed_Action();
    EXPECT_EQ(takeOrder(), (QStringList{"a1", "a3", "b1", "b2"}));
    EXPECT_EQ(Code::FeedListPointer, 0);

    // Active parts are not stacked twice; a part given up comes back on the
    // next pass over its file.
    q->tFeed_Action();
    // The third tick is on a.rar again, but a1 and a3 are still active, so nothing is added.
    EXPECT_EQ(Code::aStack.size(), 4u);
    // Taking a1 off the back as a fetcher would and then clearing its active mark lets the a.rar
    // pass that follows the b.rar tick stack it again, at the end taken last.
    Code::aStack.pop_back();
    q->RemoveFromActiveParts("a1");
    q->tFeed_Action();  // b.rar
    q->tFeed_Action();  // a.rar again
    EXPECT_EQ(takeOrder(), (QStringList{"a3", "b1", "b2", "a1"}));
}

TEST_F(QueueTest, TheStackIsRefilledOnlyAtOneHundredPartsOrFewer)
{
    struct Case {
        size_t stacked;
        bool feeds;
    };
    // The threshold applies to the stack size before the tick: at 99 and 100 the file's 3 parts
    // are added, at 101 and 250 none are.
    const Case cases[] = {{99, true}, {100, true}, {101, false}, {250, false}};
    addFile(addNzb("n.nzb"), "a.rar", segments(3, "a"));
    Queue* q = queue();
    for (const Case& c : cases) {
        // Clearing active parts lets the same three ids be stacked again in each case.
        Code::aActiveParts.clear();
        Code::AllFilesDone = false;
        fillStack(c.stacked);
        q->StartFeeder();
        q->tFeed_Action();
        EXPECT_EQ(Code::aStack.size(), c.stacked + (c.feeds ? 3 : 0)) << c.stacked;
        // The timer keeps running whether or not the tick fed anything.
        EXPECT_TRUE(q->tFeed->isActive()) << c.stacked;
    }
    // A full stack ends the tick before the all-done test.
    for (int r = 0; r < list()->rowCount(); ++r)
        list()->setCell(r, 3, list()->cell(r, 2));
    // Column 2 was just copied into column 3, so every row is settled; with 101 parts stacked,
    // `AllFilesDone` still stays false, because the size check ends the tick first.
    fillStack(101);
    q->tFeed_Action();
    EXPECT_FALSE(Code::AllFilesDone);
    // At 100 the tick goes on, finds no needy row, sets `AllFilesDone` and stops the timer.
    fillStack(100);
    q->tFeed_Action();
    EXPECT_TRUE(Code::AllFilesDone);
    EXPECT_FALSE(q->tFeed->isActive());
}

TEST_F(QueueTest, APointerPastTheLastNeedyRowWrapsWithoutStacking)
{
    const qint64 nzb = addNzb("n.nzb");
    addFile(nzb, "a.rar", segments(2, "a"));
    addFile(nzb, "b.rar", segments(2, "b"));
    addFile(nzb, "c.rar", segments(2, "c"));
    touchPart("b.rar", 1);
    touchPart("b.rar", 2);
    touchDownload("c.rar");
    Queue* q = queue();
    q->StartFeeder();
    // Only a.rar needs parts, since b.rar has both part files and c.rar is a finished download;
    // pointer 1 starts the search past it.
    Code::FeedListPointer = 1;
    // No row from 1 to the end needs parts, so the tick stacks nothing and only sets the pointer
    // back to 0.
    q->tFeed_Action();
    EXPECT_TRUE(Code::aStack.empty());
    EXPECT_EQ(Code::FeedListPointer, 0);
    q->tFeed_Action();
    EXPECT_EQ(takeOrder(), (QStringList{"a1", "a2"}));
    EXPECT_EQ(Code::FeedListPointer, 1);

    // Rows removed under the pointer: the next tick starts from the top.
    Code::FeedListPointer = 7;
    // Clearing lets a1 and a2 be stacked again; pointer 7 lies past all three rows.
    Code::aActiveParts.clear();
    Code::aStack.clear();
    q->tFeed_Action();
    EXPECT_EQ(takeOrder(), (QStringList{"a1", "a2"}));
}

TEST_F(QueueTest, RowsThatNeedNothingAreNeverFed)
{
    struct Case {
        const char* done;
        const char* partsDone;
        bool fed;
        bool allDone;
    };
    // Total parts is 3 in every case.
    const Case cases[] = {
        {"", "", true, false},
        {"", "2", true, false},
        {"Yes", "1", false, false},  // decoded on demand with parts missing: keeps the timer going
        {"yes", "", false, false},
        {"", "4", false, false},     // more than the total
        {"", "3", false, true},
    };
    addFile(addNzb("n.nzb"), "a.rar", segments(3, "a"));
    Queue* q = queue();
    for (const Case& c : cases) {
        Code::aStack.clear();
        Code::aActiveParts.clear();
        Code::AllFilesDone = false;
        // Column 1 is the done flag and column 3 the parts done: "Yes" and "yes" are both skipped,
        // a count equal to the total of 3 settles the row, and a count above the total is skipped
        // without counting as settled.
        list()->setCell(0, 1, c.done);
        list()->setCell(0, 3, c.partsDone);
        q->StartFeeder();
        q->tFeed_Action();
        EXPECT_EQ(!Code::aStack.empty(), c.fed) << c.done << "/" << c.partsDone;
        EXPECT_EQ(bool(Code::AllFilesDone), c.allDone) << c.done << "/" << c.partsDone;
        // The timer stops only in the case where every row is settled.
        EXPECT_EQ(q->tFeed->isActive(), !c.allDone) << c.done << "/" << c.partsDone;
    }
}

TEST_F(QueueTest, PartsGivenUpForTheRunAreNotStackedAndCountAsSettled)
{
    struct Case {
        const char* partsDone;
        QStringList givenUp;  // as "file:message-id"
        QStringList stacked;
        bool allDone;
    };
    // Total parts is 3 in every case; part a1 is the one saved.
    const Case cases[] = {
        {"1", {"a.rar:a2"}, {"a3"}, false},
        {"1", {"a.rar:a2", "A.RAR:a3"}, {}, true},  // the file's name in another case
        {"1", {"a.rar:a2", "a.rar:a2"}, {"a3"}, false},  // counted once
        {"1", {"b.rar:a2", "b.rar:a3"}, {}, false},  // given up for another file
        {"4", {"a.rar:a2"}, {}, false},  // more than the total
    };
    addFile(addNzb("n.nzb"), "a.rar", segments(3, "a"));
    touchPart("a.rar", 1);
    Queue* q = queue();
    for (const Case& c : cases) {
        Code::aStack.clear();
        Code::aActiveParts.clear();
        Code::aGivenUpParts.clear();
        Code::AllFilesDone = false;
        for (const QString& g : c.givenUp)
            Code::aGivenUpParts.add(g.section(':', 1), g.section(':', 0, 0));
        // With a1 saved and both a2 and a3 given up for a.rar in any letter case, 1 + 2 reaches
        // the total of 3; a duplicate counts once, giving 2; ids given up under b.rar are still
        // not stacked, yet they do not count toward a.rar.
        list()->setCell(0, 3, c.partsDone);
        q->StartFeeder();
        q->tFeed_Action();
        QStringList stacked;
        for (const PartPtr& p : Code::aStack)
            stacked << p->MessageID;
        EXPECT_EQ(stacked, c.stacked) << c.givenUp.join(' ').toStdString();
        EXPECT_EQ(bool(Code::AllFilesDone), c.allDone) << c.givenUp.join(' ').toStdString();
    }
}

TEST_F(QueueTest, PartListEntriesAreSplitAtTheirFirstTwoDashes)
{
    struct Case {
        QString entry;
        qint64 number;
        double bytes;
        QString messageID;
    };
    // The number and bytes are taken from before the first and second dash, and the message-id
    // keeps everything after them, dashes included; "7.9" gives part 7, while the bytes keep 5.5.
    const Case cases[] = {
        {"12-384000-a-b-c", 12, 384000, "a-b-c"},
        {"3-10-part3@host", 3, 10, "part3@host"},
        {"7.9-5.5-x--y", 7, 5.5, "x--y"},
        {"100000-1-big", 100000, 1, "big"},
    };
    const qint64 nzb = addNzb("n.nzb");
    for (const Case& c : cases) {
        conn.exec(QStringLiteral("Delete from NZBFiles"));
        conn.exec(QStringLiteral("Insert into NZBFiles (NZBID, Filename, TotalParts, Parts, Groups, TheOrder) "
                                 "values (?, 'f.bin', 1, ?, 'g', 1)"),
                  {nzb, c.entry});
        Code::aStack.clear();
        Code::aActiveParts.clear();
        // `Load` re-reads the database so the list holds the newly inserted row before the tick.
        queue()->Load();
        queue()->StartFeeder();
        queue()->tFeed_Action();
        ASSERT_EQ(Code::aStack.size(), 1u) << c.entry.toStdString();
        EXPECT_EQ(Code::aStack[0]->Number, c.number);
        EXPECT_EQ(Code::aStack[0]->Bytes, c.bytes);
        EXPECT_EQ(Code::aStack[0]->MessageID, c.messageID);
    }
    // A part file of a six-digit part number is found under all six digits.
    touchPart("f.bin", 100000);
    Code::aStack.clear();
    Code::aActiveParts.clear();
    // Calling `AddToStack` directly skips the tick; part 100000 already has its part file, so only
    // the tab-separated second entry, "small", is stacked.
    queue()->AddToStack("f.bin", "100000-1-big\t5-1-small", "g");
    EXPECT_EQ(takeOrder(), QStringList{"small"});
}

TEST_F(QueueTest, AMessageIdSharedByTwoFilesIsStackedOnceForTheFirst)
{
    const qint64 nzb = addNzb("n.nzb");
    addFile(nzb, "a.rar", {{1, 1, "shared"}, {2, 1, "a2"}});
    addFile(nzb, "b.rar", {{1, 1, "b1"}, {2, 1, "shared"}});
    Queue* q = queue();
    q->StartFeeder();
    // Both ticks run: the first stacks shared and a2 for a.rar, and the second finds shared
    // already active and adds only b1.
    q->tFeed_Action();
    q->tFeed_Action();
    EXPECT_EQ(takeOrder(), (QStringList{"shared", "a2", "b1"}));
    EXPECT_EQ(Code::aStack.back()->Filename, "a.rar");
}

TEST_F(QueueTest, NothingIsStackedForAFinishedFileOrAnUnusableName)
{
    Queue* q = queue();
    touchDownload("done.rar");
    // A finished download, a name holding a slash and a 300-character name each stack nothing.
    q->AddToStack("done.rar", partList(segments(3, "d")), "g");
    q->AddToStack("bad/name.rar", partList(segments(3, "e")), "g");
    q->AddToStack(QString(300, 'n'), partList(segments(3, "f")), "g");
    // "1-10-" has an empty id, "2-10" has a single dash and the doubled tab gives an empty entry,
    // so only ok3 is stacked.
    q->AddToStack("ok.rar", "1-10-\t2-10\t\t3-10-ok3", "g");  // entries without a message-id
    EXPECT_EQ(takeOrder(), QStringList{"ok3"});
}

TEST_F(QueueTest, FeederStopsOnStopAndLeavesAnEmptyQueueOff)
{
    Queue* q = queue();
    q->StartFeeder();
    // With no rows at all, `StartFeeder` leaves the timer off.
    EXPECT_FALSE(q->tFeed->isActive());

    addFile(addNzb("n.nzb"), "a.rar", segments(2, "a"));
    q->Load();
    q->StartFeeder();
    // A raised `StopFlag` makes the tick stop the timer before stacking anything.
    Code::StopFlag = true;
    q->tFeed_Action();
    EXPECT_FALSE(q->tFeed->isActive());
    EXPECT_TRUE(Code::aStack.empty());
}

TEST_F(QueueTest, ARowWithoutItsDatabaseRowIsLoggedAndPassed)
{
    startDebugLog();
    const qint64 nzb = addNzb("n.nzb");
    const qint64 gone = addFile(nzb, "a.rar", segments(2, "a"));
    addFile(nzb, "b.rar", segments(2, "b"));
    Queue* q = queue();
    // The row is deleted after the list was loaded, so list row 0 has no database row.
    conn.exec(QStringLiteral("Delete from NZBFiles where ID=?"), {gone});
    q->StartFeeder();
    q->tFeed_Action();
    EXPECT_TRUE(debugLog().contains("Feeder: Couldn't read in data for NZBFiles ID=" + QString::number(gone)));
    // That tick logs the ID, stacks nothing and still moves on to the next row.
    EXPECT_EQ(Code::FeedListPointer, 1);
    q->tFeed_Action();
    EXPECT_EQ(takeOrder(), (QStringList{"b1", "b2"}));
}
