/*
 * Tests for the Hold window apart from moves. They cover where it opens, from Settings columns
 * Future2 to Future5 (top, left, content height, width), and how its list takes the queue's saved
 * column widths and shows held files. They also cover the Clear and Clear All buttons, storing the
 * geometry on close, opening from the menu and from NZB mode, Help, and a database that cannot be
 * opened. Most tests open the window with hold() and close it by deleting it, so each opening
 * reads the tables again.
 */
#include "HoldFixture.h"

#include "app/Menu.h"
#include "core/NzbMode.h"

#include <QAction>
#include <QHeaderView>

namespace {

// A stored top of zero or below becomes 70. A left below zero becomes 10, while a left of zero is
// kept. If the stored size is too small (100 by 300), both height and width become 218 and 527.
// Empty or non-numeric texts give 70, 0, 218 and 527. A fresh database, with nothing written,
// gives 100, 100, 247 and 622.
TEST_F(HoldTest, OpensWhereTheSettingsRowSays)
{
    struct Case {
        const char* name;
        QVariant top, left, height, width;
        int wantTop, wantLeft, wantHeight, wantWidth;
    } cases[] = {
        {"fresh database", QVariant(), QVariant(), QVariant(), QVariant(), 100, 100, 247, 622},
        {"stored", "150", "30", "400", "900", 150, 30, 400, 900},
        {"top zero, left zero", "0", "0", "300", "700", 70, 0, 300, 700},
        {"top and left below zero", "-5", "-1", "300", "700", 70, 10, 300, 700},
        {"too small", "100", "100", "100", "300", 100, 100, 218, 527},
        {"empty columns", "", "", "", "", 70, 0, 218, 527},
        {"not numbers", "x", "y", "z", "w", 70, 0, 218, 527},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fresh-database case writes nothing, so the window reads the Settings row as it was
        // created.
        if (c.top.isValid()) {
            ASSERT_TRUE(conn.exec("Update Settings Set Future2=?, Future3=?, Future4=?, Future5=?",
                                  {c.top, c.left, c.height, c.width}));
        }
        Hold* w = hold();
        EXPECT_EQ(w->geometry().top(), c.wantTop);
        EXPECT_EQ(w->geometry().left(), c.wantLeft);
        EXPECT_EQ(w->contentHeight(), c.wantHeight);
        EXPECT_EQ(w->width(), c.wantWidth);
        // Deleting the window makes the next case's hold() read Settings again.
        delete w;
    }
}

TEST_F(HoldTest, ListFollowsTheQueuesSavedColumnWidths)
{
    const QString defaults = "258,47,72,77,47,53,200,200";
    struct Case {
        QVariant stored;
        QString want;
    } cases[] = {
        {QVariant(), defaults},
        {"", defaults},
        {"9", defaults},
        {"100,*,20,20,20,20,20,20", defaults},
        {"100,50,40,40,40,40,90,120", "100,50,40,40,40,40,90,120"},
    };
    // Anything other than eight numbers (NULL, empty text, a single number, or a list with a
    // non-number) falls back to the defaults. Eight numbers are used as they stand.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        ASSERT_TRUE(conn.exec("Update Settings Set QueueColWidths=?", {c.stored}));
        EXPECT_EQ(holdList()->columnWidths(), c.want);
        EXPECT_EQ(holdList()->headerItem()->text(7), "NZB File");
        // The next case needs a new window, because the widths are read when the list is built.
        delete Hold::existing();
    }
}

TEST_F(HoldTest, ListsEveryHeldFileInIDOrder)
{
    const qint64 nzb = addNzb("first.nzb");
    const qint64 gone = addNzb("gone.nzb");
    const qint64 a = addHeld(nzb, "a's \"file\".bin", 12, "alt.binaries.x,alt.binaries.y");
    const qint64 b = addHeld(gone, "b.bin", 3);
    // Deleting gone.nzb leaves b.bin without an NZB row; its NZB File cell must then be empty.
    conn.exec("Delete from NZB where ID=?", {gone});

    ASSERT_EQ(holdList()->rowCount(), 2);
    const QStringList header{"Filename", "Done?", "Total Parts", "Parts Done", "Errors", "Notes", "Groups", "NZB File"};
    for (int c = 0; c < QueueList::kColumns; ++c)
        EXPECT_EQ(holdList()->headerItem()->text(c), header[c]);
    // A held file shows its name, total parts, groups and NZB name. Done?, Parts Done, Errors and
    // Notes stay empty.
    const QStringList rowA{"a's \"file\".bin", "", "12", "", "", "", "alt.binaries.x,alt.binaries.y", "first.nzb"};
    for (int c = 0; c < QueueList::kColumns; ++c)
        EXPECT_EQ(holdList()->cell(0, c), rowA[c]) << "column " << c;
    EXPECT_EQ(holdList()->cell(0, QueueList::kFileID), QString::number(a));
    EXPECT_EQ(holdList()->cell(1, 0), "b.bin");
    EXPECT_EQ(holdList()->cell(1, 7), "");
    EXPECT_EQ(holdList()->cell(1, QueueList::kFileID), QString::number(b));
    // Only the horizontal bits of the alignment are compared: Total Parts is centred and Notes is
    // left-aligned.
    EXPECT_EQ(holdList()->headerItem()->textAlignment(2) & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(holdList()->headerItem()->textAlignment(5) & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
}

TEST_F(HoldTest, ClearDeletesTheSelectedFilesAndUnusedNZBRows)
{
    const qint64 one = addNzb("one.nzb");
    const qint64 two = addNzb("two.nzb");
    const qint64 orphan = addNzb("orphan.nzb");
    addHeld(one, "a.bin");
    addHeld(two, "b.bin");
    addHeld(two, "c.bin");
    addHeld(one, "d.bin");
    hold();

    // Nothing selected: nothing held goes, the unused NZB row does.
    hold()->pbClear->click();
    EXPECT_EQ(holdNames(), (QStringList{"a.bin", "b.bin", "c.bin", "d.bin"}));
    // Even with nothing selected, Clear removes the NZB row that no file uses (orphan.nzb).
    EXPECT_EQ(column("NZB", "ID"), (QStringList{QString::number(one), QString::number(two)}));

    holdList()->setSelected(1, true);
    holdList()->setSelected(2, true);
    // Removing b.bin and c.bin leaves two.nzb unused, so its NZB row goes as well.
    hold()->pbClear->click();
    EXPECT_EQ(holdNames(), (QStringList{"a.bin", "d.bin"}));
    EXPECT_EQ(column("Hold", "Filename"), (QStringList{"a.bin", "d.bin"}));
    EXPECT_EQ(column("NZB", "Name"), QStringList{"one.nzb"});
    EXPECT_TRUE(dialogs().messages.isEmpty());
    Q_UNUSED(orphan);
}

TEST_F(HoldTest, ClearAllEmptiesTheTableWhateverTheListShows)
{
    const qint64 nzb = addNzb("n.nzb");
    const qint64 queued = addNzb("queued.nzb");
    addFile(queued, "q.bin", segments(1, "q"));
    addHeld(nzb, "a.bin");
    hold();
    addHeld(nzb, "later.bin");  // not listed until the next opening

    // later.bin is not in the list, yet Clear All empties the whole table. queued.nzb stays
    // because a queued file still uses it.
    hold()->pbClearAll->click();
    EXPECT_EQ(holdList()->rowCount(), 0);
    EXPECT_EQ(count("Hold"), 0);
    EXPECT_EQ(column("NZB", "Name"), QStringList{"queued.nzb"});

    // Already empty: the clean-up still runs.
    addNzb("unused.nzb");
    // unused.nzb is removed even though the Hold table was already empty.
    hold()->pbClearAll->click();
    EXPECT_EQ(column("NZB", "Name"), QStringList{"queued.nzb"});
    EXPECT_EQ(column("NZBFiles", "Filename"), QStringList{"q.bin"});
}

TEST_F(HoldTest, ClosingStoresTheGeometryUnlessTheWindowIsOffTheTop)
{
    struct Case {
        const char* name;
        QRect place;  // left, top, width, content height
        bool stored;
    } cases[] = {
        {"ordinary", QRect(40, 60, 700, 300), true},
        {"top zero", QRect(40, 0, 700, 300), false},
        {"left zero", QRect(0, 5, 600, 250), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Known stored values, so the top-zero case can show that nothing was written.
        ASSERT_TRUE(conn.exec("Update Settings Set Future2='100', Future3='100', Future4='247', Future5='622'"));
        Hold* w = hold();
        // The window height is the wanted content height plus the frame above it (height minus
        // contentHeight), so contentHeight comes out exactly as the case gives it.
        w->setGeometry(c.place.left(), c.place.top(), c.place.width(),
                       c.place.height() + (w->height() - w->contentHeight()));
        w->close();
        delete Hold::existing();
        const db::Row row = conn.first("Select Future2, Future3, Future4, Future5 from Settings");
        // For a stored case, the expected Settings texts are top, left, content height and width.
        // Otherwise they are the values written above.
        const QStringList want = c.stored ? QStringList{QString::number(c.place.top()), QString::number(c.place.left()),
                                                        QString::number(c.place.height()),
                                                        QString::number(c.place.width())}
                                          : QStringList{"100", "100", "247", "622"};
        EXPECT_EQ((QStringList{row.text("Future2"), row.text("Future3"), row.text("Future4"), row.text("Future5")}),
                  want);
        // Reopening from the stored values must restore the same place and size.
        if (c.stored) {
            w = hold();
            EXPECT_EQ(w->geometry().topLeft(), c.place.topLeft());
            EXPECT_EQ(w->contentHeight(), c.place.height());
            EXPECT_EQ(w->width(), c.place.width());
            delete w;
        }
    }
}

TEST_F(HoldTest, OpenHoldBringsTheOpenWindowForwardWithoutReloading)
{
    const qint64 nzb = addNzb("n.nzb");
    addHeld(nzb, "a.bin");
    Menu::instance()->action("mHold")->trigger();
    ASSERT_TRUE(Hold::isOpen());
    Hold* first = Hold::existing();
    EXPECT_TRUE(first->isVisible());
    addHeld(nzb, "b.bin");
    // A second menu trigger returns the open window unchanged. It neither lists b.bin nor builds a
    // new list.
    Menu::instance()->action("mHold")->trigger();
    EXPECT_EQ(Hold::existing(), first);
    EXPECT_EQ(holdNames(), QStringList{"a.bin"});
}

TEST_F(HoldTest, NZBModeShowsTheHoldOnlyWhenFilesAreHeld)
{
    Code::ShowFolderTotals = false;
    // With no held files, leaving welcome mode does not open the Hold window. After a held file
    // exists, it does.
    Code::ExitWelcomeMode();
    EXPECT_FALSE(Hold::isOpen());

    addHeld(addNzb("n.nzb"), "a.bin");
    Code::ExitWelcomeMode();
    ASSERT_TRUE(Hold::isOpen());
    EXPECT_TRUE(Hold::existing()->isVisible());
    EXPECT_EQ(holdNames(), QStringList{"a.bin"});
}

TEST_F(HoldTest, HelpOpensTheHoldPage)
{
    desktop().clear();
    hold()->pbHelp->click();
    // Help hands exactly one address to the desktop recorder, and that address ends with the hold
    // page path.
    ASSERT_EQ(desktop().urls.size(), 1);
    EXPECT_TRUE(desktop().urls[0].endsWith("/usenet/quorvane/hold?source=Quorvane")) << desktop().urls[0].toStdString();
}

TEST_F(HoldTest, WithoutTheDatabaseTheWindowOpensEmptyAndLogsTheFailure)
{
    addHeld(addNzb("n.nzb"), "a.bin");
    startDebugLog();
    const QString real = Code::fGlobalDB;
    // Points the database path into a folder that does not exist, so the window fails to open it.
    // The real path is restored right after, so later tests are unaffected.
    Code::fGlobalDB = testHome() + "/missing/none.sqlite";
    Hold* w = hold();
    Code::fGlobalDB = real;
    EXPECT_EQ(dialogs().messages, QStringList{"Can't open Quorvane-64.sqlite database file."});
    EXPECT_EQ(w->List->rowCount(), 0);
    // A failed opening falls back to the same 218 by 527 size as unusable stored values.
    EXPECT_EQ(w->contentHeight(), 218);
    EXPECT_EQ(w->width(), 527);
    EXPECT_TRUE(debugLog().contains("Hold.Open")) << debugLog().toStdString();
    EXPECT_TRUE(debugLog().contains("Unknown error.")) << debugLog().toStdString();
    // Turns debug logging off again so later tests run without it.
    Code::DebugOn = false;
}

}  // namespace
