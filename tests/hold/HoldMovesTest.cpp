/*
 * Tests for moving files between the download queue (the NZBFiles table and list()) and the hold
 * (the Hold table and holdList()) through the Hold window's two move buttons. Each test seeds the
 * database through conn with addNzb, addFile and addHeld, then calls queue()->Load(). Many tests
 * also delete the open Hold window so the next hold() lists the rows just seeded. The checks
 * compare table rows, list rows and the messages caught by dialogs(), so a move must keep the
 * database and both lists in step. The tests cover refused moves, round trips, name clashes,
 * failing statements and a closed connection.
 */
#include "HoldFixture.h"

#include <QFile>

namespace {

// Every case expects exactly one message and no change anywhere. The cases also fix the order of
// the checks: the running check comes first, then the empty checks, then the selection check. For
// FromQueue, a disabled Start refuses even with an empty queue. For ToQueue, a disabled Start with
// an empty queue is not taken as a run, so the emptiness or selection message appears instead.
TEST_F(HoldTest, MovesAreRefusedBeforeAnythingChanges)
{
    enum Move { FromQueue, ToQueue };
    struct Case {
        const char* name;
        Move move;
        // Sets whether the Downloader's Start button is enabled. A disabled Start is read as a
        // running download, except in the ToQueue cases with an empty queue.
        bool startEnabled;
        // Copied into Code::Downloading. A true flag refuses the move even while Start is enabled.
        bool downloading;
        int queueRows;
        bool queueSelected;
        int holdRows;
        bool holdSelected;
        // The single message the press must produce. No case here succeeds.
        const char* message;
    } cases[] = {
        {"from: run on, empty queue", FromQueue, false, false, 0, false, 1, false,
         "You must stop the Downloader to use this button."},
        {"from: run on", FromQueue, false, false, 2, true, 0, false, "You must stop the Downloader to use this button."},
        {"from: run flag with Start enabled", FromQueue, true, true, 2, true, 0, false,
         "You must stop the Downloader to use this button."},
        {"from: empty queue", FromQueue, true, false, 0, false, 1, true, "You must load some files into the Queue first."},
        {"from: nothing selected", FromQueue, true, false, 2, false, 0, false,
         "You must select one or more files on the Queue window first."},
        {"to: run on, queue has rows, hold empty", ToQueue, false, false, 1, false, 0, false,
         "You must stop the Downloader to use this button."},
        {"to: run on, queue has rows", ToQueue, false, false, 1, false, 2, true,
         "You must stop the Downloader to use this button."},
        {"to: run flag, empty queue", ToQueue, true, true, 0, false, 2, true,
         "You must stop the Downloader to use this button."},
        {"to: Start off and empty queue, empty hold", ToQueue, false, false, 0, false, 0, false,
         "There are no files to move."},
        {"to: empty hold", ToQueue, true, false, 1, true, 0, false, "There are no files to move."},
        {"to: Start off and empty queue, nothing selected", ToQueue, false, false, 0, false, 2, false,
         "You must select one or more files to move first."},
    };
    // Each case starts from empty NZBFiles and Hold tables. The requested numbers of queue and
    // hold rows then hang off one fresh NZB row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conn.exec("Delete from NZBFiles");
        conn.exec("Delete from Hold");
        const qint64 nzb = addNzb("n.nzb");
        for (int i = 0; i < c.queueRows; ++i)
            addFile(nzb, QStringLiteral("q%1.bin").arg(i), segments(1, QStringLiteral("q%1-").arg(i)));
        for (int i = 0; i < c.holdRows; ++i)
            addHeld(nzb, QStringLiteral("h%1.bin").arg(i));
        // Load rebuilds the queue list from NZBFiles. Deleting the existing Hold window makes the
        // next hold() build its list from the Hold rows just added.
        queue()->Load();
        delete Hold::existing();
        list()->clearSelection();
        if (c.queueSelected)
            list()->setSelected(0, true);
        holdList()->clearSelection();
        if (c.holdSelected)
            holdList()->setSelected(0, true);
        // Set after Load, because Load enables or disables Start on its own, as the later
        // empty-queue test notes.
        setStartEnabled(c.startEnabled);
        Code::Downloading = c.downloading;
        // Drops anything shown while loading, so the check below sees only the move's own message.
        dialogs().clear();

        if (c.move == FromQueue)
            hold()->pbMoveFromQueue->click();
        else
            hold()->pbMoveToQueue->click();

        // Matching the seeded counts in both tables and both lists shows the refusal came before
        // any row was written or removed.
        EXPECT_EQ(dialogs().messages, QStringList{c.message});
        EXPECT_EQ(count("NZBFiles"), c.queueRows);
        EXPECT_EQ(count("Hold"), c.holdRows);
        EXPECT_EQ(list()->rowCount(), c.queueRows);
        EXPECT_EQ(holdList()->rowCount(), c.holdRows);
        // Reset at once, so a true Downloading flag cannot leak into the next case or into later
        // tests.
        Code::Downloading = false;
    }
}

TEST_F(HoldTest, MoveFromQueueParksExactlyTheSelectedRowsInOrder)
{
    const qint64 nzb = addNzb("set.nzb");
    // The file already held must stay first in the hold, with its own ID; moved files go after it.
    const qint64 alreadyHeld = addHeld(nzb, "old.bin");
    QList<qint64> ids;
    for (int i = 0; i < 5; ++i)
        ids << addFile(nzb, QStringLiteral("f%1.bin").arg(i), segments(2, QStringLiteral("f%1-").arg(i)));
    // Puts a part file for f1.bin on disk. The last check shows that parking the file leaves this
    // part file in place.
    touchPart("f1.bin", 1);
    queue()->Load();
    setStartEnabled(true);
    ASSERT_EQ(holdNames(), QStringList{"old.bin"});
    // What the queue shows right now travels with the row into the hold list.
    list()->setCell(1, 4, "3");
    list()->setCell(2, 5, "a note");
    list()->clearSelection();
    // The selection is not contiguous (rows 1, 2 and 4), so the move must walk the whole list
    // rather than a single range.
    for (int r : {1, 2, 4})
        list()->setSelected(r, true);
    // Records the shown cells of the three selected rows, in list order, before the move.
    QList<QStringList> shown;
    for (int r : {1, 2, 4}) {
        QStringList cells;
        for (int c = 0; c < QueueList::kColumns; ++c)
            cells << list()->cell(r, c);
        shown << cells;
    }
    dialogs().clear();

    hold()->pbMoveFromQueue_Action();

    EXPECT_TRUE(dialogs().messages.isEmpty());
    // The unselected f0 and f3 stay in the queue in their old order. f1, f2 and f4 are appended to
    // the hold after old.bin, in the order they stood in the queue.
    EXPECT_EQ(rowNames(), (QStringList{"f0.bin", "f3.bin"}));
    EXPECT_EQ(column("NZBFiles", "Filename"), (QStringList{"f0.bin", "f3.bin"}));
    EXPECT_EQ(holdNames(), (QStringList{"old.bin", "f1.bin", "f2.bin", "f4.bin"}));
    EXPECT_EQ(column("Hold", "Filename"), (QStringList{"old.bin", "f1.bin", "f2.bin", "f4.bin"}));
    // The Hold table's IDs in row order; index r belongs to hold list row r.
    const QStringList heldIDs = column("Hold", "ID");
    // Rows 1 to 3 are the moved files (row 0 is old.bin), so shown[r - 1] holds what that row
    // showed in the queue.
    for (int r = 1; r <= 3; ++r) {
        SCOPED_TRACE(r);
        for (int c = 0; c < QueueList::kColumns; ++c)
            EXPECT_EQ(holdList()->cell(r, c), shown[r - 1][c]) << "column " << c;
        // The hidden file-ID cell must name the new Hold row, not the old NZBFiles row, so a later
        // move back finds it.
        EXPECT_EQ(holdList()->cell(r, QueueList::kFileID), heldIDs[r]);
    }
    EXPECT_EQ(holdList()->cell(0, QueueList::kFileID), QString::number(alreadyHeld));
    // Parking a file must not remove its part files.
    EXPECT_TRUE(QFile::exists(Code::fParts.get() + "/f1.bin-p00001.txt"));
}

TEST_F(HoldTest, FilesTravelBothWaysUnchanged)
{
    struct Case {
        const char* name;
        // These fields are QVariant so a case can store SQL NULL in the text columns ("missing
        // texts").
        QVariant filename, subject, ext, groups, parts;
        qint64 totalParts;
        qint64 totalBytes;
    } cases[] = {
        {"plain", "plain.rar", "[1/2] plain.rar (1/3)", "rar", "alt.binaries.a,alt.binaries.b",
         "1-100-a@x\t2-200-b@x\t3-50-c@x", 3, 350},
        {"quotes", "it's \"quoted\".bin", "it's a \"subject\" with 'quotes'", "bin", "alt.binaries.q",
         "1-10-q'1@x", 1, 10},
        {"sql-looking", "x'); Delete from NZBFiles; --.bin", "'; drop table Hold; --", "bin", "a.b.c", "1-1-z@x", 1,
         1},
        {"unicode and empty ext", "Grüße ✓.nfo", "Grüße", "", "alt.binaries.ü", "1-5-u@x", 1, 5},
        {"missing texts", "nulls.bin", QVariant(), QVariant(), QVariant(), QVariant(), 0, 0},
        {"large size", "big.iso", "big", "iso", "alt.binaries.big", "1-1-b@x", 70000, 8'589'934'592'000},
    };
    // One NZB row serves every case. Start stays enabled throughout, so no case is refused as
    // running.
    const qint64 nzb = addNzb("both.nzb");
    setStartEnabled(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conn.exec("Delete from NZBFiles");
        conn.exec("Delete from Hold");
        // stays.bin keeps the queue from being empty and holds a place in the order, against which
        // the returning file's position is checked.
        addFile(nzb, "stays.bin", segments(1, "s"));
        // Inserted by hand with TheOrder 7, a Path and an MD5hash16 value, the three columns the
        // round trip must clear. The text columns go through bound parameters exactly as the case
        // gives them, quotes and SQL-like text included.
        conn.exec("Insert into NZBFiles (NZBID, Filename, TotalParts, Ext, Parts, Groups, Subject, TotalBytes, "
                  "TheOrder, Path, MD5hash16) values (?, ?, ?, ?, ?, ?, ?, ?, 7, '/x/y', "
                  "'0123456789ABCDEF0123456789ABCDEF-350')",
                  {nzb, c.filename, c.totalParts, c.ext, c.parts, c.groups, c.subject, c.totalBytes});
        queue()->Load();
        delete Hold::existing();
        // The full record as stored before the round trip; compared column by column at the end.
        const auto before = conn.first("Select * from NZBFiles where TheOrder=7");

        const int row = rowNames().indexOf(c.filename.toString());
        ASSERT_GE(row, 0);
        EXPECT_EQ(list()->cell(row, 1), "Yes");  // done by its record
        list()->clearSelection();
        list()->setSelected(row, true);
        hold()->pbMoveFromQueue_Action();
        // ASSERT rather than EXPECT, because the steps below read the single Hold row and the move
        // back depends on it.
        ASSERT_EQ(count("Hold"), 1);
        ASSERT_EQ(count("NZBFiles"), 1);
        const auto held = conn.first("Select * from Hold");
        // The hold keeps no queue position: TheOrder is NULL in Hold.
        EXPECT_TRUE(held.value("TheOrder").isNull());

        // The hold list already shows the parked file from the move, so no new window is needed to
        // select it.
        holdList()->setSelected(0, true);
        hold()->pbMoveToQueue_Action();
        EXPECT_TRUE(dialogs().messages.isEmpty()) << dialogs().messages.join("|").toStdString();
        EXPECT_EQ(count("Hold"), 0);
        EXPECT_EQ(holdList()->rowCount(), 0);
        // The returning file is the NZBFiles row with no TheOrder, since stays.bin keeps its
        // order.
        const auto after = conn.first("Select * from NZBFiles where TheOrder is NULL");
        ASSERT_GT(after.columnCount(), 0);
        // These eight columns must come back equal, covering NULL texts, quotes and the TotalBytes
        // value far beyond the 32-bit range.
        for (const char* col : {"NZBID", "Filename", "TotalParts", "TotalBytes", "Ext", "Groups", "Parts", "Subject"})
            EXPECT_EQ(after.value(col), before.value(col)) << col;
        // The file's place in the order, its Path and its MD5hash16 value are not carried back.
        for (const char* col : {"TheOrder", "Path", "MD5hash16"})
            EXPECT_TRUE(after.value(col).isNull()) << col;
        // Released files stand ahead of every file with a place in the order.
        EXPECT_EQ(list()->rowCount(), 2);
        // Row 0 of the queue list is the returning file, matched by its new NZBFiles ID.
        EXPECT_EQ(list()->cell(0, QueueList::kFileID), after.text("ID"));
        // Back from the hold, the file is not done: it is fetched again.
        EXPECT_EQ(list()->cell(0, 1), "");
        // Clears messages so the next case's empty-message check starts fresh.
        dialogs().clear();
    }
}

TEST_F(HoldTest, MoveToQueueWithStartOffGoesOnIntoAnEmptyQueue)
{
    const qint64 nzb = addNzb("n.nzb");
    addHeld(nzb, "a.bin");
    addHeld(nzb, "b.bin");
    addHeld(nzb, "c.bin");
    queue()->Load();  // an empty queue leaves Start disabled
    // Start is set off explicitly. With the queue empty this is not a run, so the move goes ahead.
    setStartEnabled(false);
    holdList()->setSelected(0, true);
    holdList()->setSelected(1, true);

    hold()->pbMoveToQueue_Action();

    EXPECT_TRUE(dialogs().messages.isEmpty());
    // The two selected rows move in order and the unselected c.bin stays held, in both the table
    // and the list.
    EXPECT_EQ(holdNames(), QStringList{"c.bin"});
    EXPECT_EQ(column("Hold", "Filename"), QStringList{"c.bin"});
    EXPECT_EQ(column("NZBFiles", "Filename"), (QStringList{"a.bin", "b.bin"}));
    EXPECT_EQ(rowNames(), (QStringList{"a.bin", "b.bin"}));
}

// Two queued files of one name (letter case ignored) would take each
// other's part files: a held file whose name is queued stays held, with its
// part files, and the user is told why; the other selected files move.
TEST_F(HoldTest, MoveToQueueKeepsAFileHeldWhoseNameIsQueued)
{
    const qint64 nzb = addNzb("n.nzb");
    // Same name as the held clash.avi except for letter case.
    addFile(nzb, "Clash.AVI", segments(1, "q"));  // as an older queue may hold it
    addHeld(nzb, "clash.avi");
    addHeld(nzb, "free.bin");
    // A part file for the clashing name. The last checks show it survives because its file stays
    // held.
    touchPart("clash.avi", 1);
    queue()->Load();
    setStartEnabled(true);
    holdList()->setSelected(0, true);
    holdList()->setSelected(1, true);

    hold()->pbMoveToQueue_Action();

    // free.bin joins NZBFiles after Clash.AVI, yet the list shows it first: a released file goes
    // ahead of files that have a place in the order.
    EXPECT_EQ(column("NZBFiles", "Filename"), (QStringList{"Clash.AVI", "free.bin"}));
    EXPECT_EQ(rowNames(), (QStringList{"free.bin", "Clash.AVI"}));
    EXPECT_EQ(column("Hold", "Filename"), QStringList{"clash.avi"});
    EXPECT_EQ(holdNames(), QStringList{"clash.avi"});
    ASSERT_EQ(dialogs().messages.size(), 1);
    // The message names the kept file on its own line.
    EXPECT_TRUE(dialogs().messages[0].contains("\nclash.avi\n")) << dialogs().messages[0].toStdString();
    EXPECT_TRUE(dialogs().messages[0].contains("same name")) << dialogs().messages[0].toStdString();
    EXPECT_TRUE(QFile::exists(Code::fParts.get() + "/clash.avi-p00001.txt"));
    // No transaction is left open after a move where some files stayed held.
    EXPECT_FALSE(hold()->db.inTransaction());
}

TEST_F(HoldTest, MovingTheLastQueuedFileLeavesTheQueueEmptyWithoutAReload)
{
    const qint64 nzb = addNzb("n.nzb");
    addFile(nzb, "only.bin", segments(1, "o"));
    queue()->Load();
    setStartEnabled(true);
    list()->setSelected(0, true);
    hold()->pbMoveFromQueue_Action();
    EXPECT_EQ(list()->rowCount(), 0);
    // A Load of an empty queue would disable Start. Start still being enabled shows the last row
    // was taken out of the list in place, without a reload.
    EXPECT_TRUE(Downloader::instance()->pbStart->isEnabled());
    EXPECT_EQ(holdNames(), QStringList{"only.bin"});
}

// A statement that fails part-way through a move rolls the whole move
// back: the file stays in its table and its list, still selected, and the
// walk goes on with the next selected file.
TEST_F(HoldTest, AFailedMoveLeavesTheFileWhereItWas)
{
    struct Case {
        const char* name;
        const char* trigger;  // makes the move of "bad.bin" fail
        bool fromQueue;
    } cases[] = {
        {"insert into Hold fails",
         "Create Trigger t Before Insert On Hold When new.Filename='bad.bin' Begin Select Raise(Abort, 'no'); End",
         true},
        {"delete from NZBFiles fails",
         "Create Trigger t Before Delete On NZBFiles When old.Filename='bad.bin' Begin Select Raise(Abort, 'no'); End",
         true},
        {"insert into NZBFiles fails",
         "Create Trigger t Before Insert On NZBFiles When new.Filename='bad.bin' Begin Select Raise(Abort, 'no'); End",
         false},
        {"delete from Hold fails",
         "Create Trigger t Before Delete On Hold When old.Filename='bad.bin' Begin Select Raise(Abort, 'no'); End",
         false},
        {"delete from Hold deletes nothing",
         "Create Trigger t Before Delete On Hold When old.Filename='bad.bin' Begin Select Raise(Ignore); End", false},
    };
    const qint64 nzb = addNzb("n.nzb");
    setStartEnabled(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own trigger, so the previous case's trigger is dropped first.
        conn.exec("Drop Trigger if exists t");
        conn.exec("Delete from NZBFiles");
        conn.exec("Delete from Hold");
        const QStringList names{"bad.bin", "good.bin"};
        for (const QString& n : names) {
            if (c.fromQueue)
                addFile(nzb, n, segments(1, n));
            else
                addHeld(nzb, n);
        }
        // Created after seeding, so the seeding inserts cannot trip it. The ASSERT stops the case
        // if the trigger failed to compile, since the move would then simply succeed.
        ASSERT_TRUE(conn.exec(c.trigger)) << conn.error().toStdString();
        queue()->Load();
        delete Hold::existing();
        QueueList* source = c.fromQueue ? list() : holdList();
        const QString sourceTable = c.fromQueue ? "NZBFiles" : "Hold";
        const QString targetTable = c.fromQueue ? "Hold" : "NZBFiles";
        source->setSelected(0, true);
        source->setSelected(1, true);

        if (c.fromQueue)
            hold()->pbMoveFromQueue_Action();
        else
            hold()->pbMoveToQueue_Action();

        // A failed move shows no message. The next selected file, good.bin, still moves.
        EXPECT_TRUE(dialogs().messages.isEmpty());
        EXPECT_EQ(column(sourceTable, "Filename"), QStringList{"bad.bin"});
        EXPECT_EQ(column(targetTable, "Filename"), QStringList{"good.bin"});
        ASSERT_EQ(source->rowCount(), 1);
        EXPECT_EQ(source->cell(0, 0), "bad.bin");
        // The file that failed stays selected in its source list.
        EXPECT_TRUE(source->isSelected(0));
        QueueList* target = c.fromQueue ? holdList() : list();
        ASSERT_EQ(target->rowCount(), 1);
        EXPECT_EQ(target->cell(0, 0), "good.bin");
        // The rollback leaves no transaction open on the Hold window's connection.
        EXPECT_FALSE(hold()->db.inTransaction());
    }
}

TEST_F(HoldTest, WithoutAConnectionOrARowAMoveChangesNothing)
{
    const qint64 nzb = addNzb("n.nzb");
    addFile(nzb, "q.bin", segments(1, "q"));
    addHeld(nzb, "h.bin");
    addHeld(nzb, "gone.bin");
    queue()->Load();
    // Opens the Hold window while gone.bin still exists, so its list shows both held rows.
    hold();
    setStartEnabled(true);
    // A list row whose table row has gone is left alone; nothing is written for it.
    conn.exec("Delete from Hold where Filename='gone.bin'");
    holdList()->setSelected(1, true);
    hold()->pbMoveToQueue_Action();
    // gone.bin stays in the list and nothing reaches NZBFiles, because its table row is missing.
    EXPECT_EQ(holdNames(), (QStringList{"h.bin", "gone.bin"}));
    EXPECT_EQ(column("NZBFiles", "Filename"), QStringList{"q.bin"});

    // Closes only the Hold window's own connection. The test's conn stays open to read the tables
    // afterwards.
    hold()->db.close();
    list()->setSelected(0, true);
    holdList()->setSelected(0, true);
    dialogs().clear();
    hold()->pbMoveFromQueue_Action();
    hold()->pbMoveToQueue_Action();
    // With the connection closed, both moves return without a message and without touching either
    // list.
    EXPECT_TRUE(dialogs().messages.isEmpty());
    EXPECT_EQ(rowNames(), QStringList{"q.bin"});
    EXPECT_EQ(holdNames(), (QStringList{"h.bin", "gone.bin"}));
    EXPECT_EQ(column("NZBFiles", "Filename"), QStringList{"q.bin"});
    // The Hold table, read through conn, still lacks gone.bin, which was deleted earlier.
    EXPECT_EQ(column("Hold", "Filename"), QStringList{"h.bin"});
}

}  // namespace
