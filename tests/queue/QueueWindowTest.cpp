/*
 * Tests the queue window through its fixture: each test reads or writes the Settings row, opens
 * the window through queue() and checks what it shows, saves or enables. Geometry and column-width
 * cases delete the window after each case so that the next case opens it again from the updated
 * row. The first-run tests step the blink timer's handler by hand rather than waiting on the
 * timer. The status and request tests call the window's handlers directly and check the buttons,
 * status text and progress bar that result.
 */
#include "QueueFixture.h"

#include "download/window/Downloader.h"
#include "platform/Attention.h"
#include "support/ButtonSight.h"

#include <QMenuBar>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

// The five buttons that tGui_Action enables and disables as a group; pbHelp is not among them and
// stays enabled.
std::vector<QPushButton*> commandButtons(Queue* q)
{
    return {q->pbImport, q->pbImportMany, q->pbAdjust, q->pbClear, q->pbClearAll};
}

}  // namespace

TEST_F(QueueTest, OpeningPlacesTheWindowFromTheStoredGeometry)
{
    struct Case {
        qint64 top, left, height, width;
        QRect expected;
    };
    // A stored top of zero or below comes back as 70, and a negative left as 10. A size smaller
    // than 527 by 247 comes back as 527 by 247, the form's size.
    const Case cases[] = {
        {0, 5, 300, 600, QRect(5, 70, 600, 300)},
        {-3, 5, 300, 600, QRect(5, 70, 600, 300)},
        {100, -5, 300, 600, QRect(10, 100, 600, 300)},
        {100, 0, 300, 600, QRect(0, 100, 600, 300)},
        {100, 20, 100, 200, QRect(20, 100, 527, 247)},  // the form's size, below its menu bar
    };
    for (const Case& c : cases) {
        conn.exec(QStringLiteral("Update Settings Set QueueTop=?, QueueLeft=?, QueueHeight=?, QueueWidth=?"),
                  {c.top, c.left, c.height, c.width});
        QRect expected = c.expected;
        // With a menu bar present, a window raised to the form's height also gets the menu bar's
        // height added: 247 plus the bar's hinted height.
        if (c.height < 247 && queue()->menuBar())
            expected.setHeight(247 + queue()->menuBar()->sizeHint().height());
        EXPECT_EQ(queue()->geometry(), expected) << c.top << " " << c.left;
        // Deleting the window makes the next case open it again from the row just written.
        delete Queue::existing();
    }
}

TEST_F(QueueTest, UnusableStoredColumnWidthsGiveTheDefaults)
{
    // A null value, an empty string, a single number and a list with a non-number in it all fall
    // back to the eight default widths.
    const QVariant cases[] = {QVariant(), QString(), QStringLiteral("5"), QStringLiteral("100,*,20")};
    for (const QVariant& stored : cases) {
        conn.exec(QStringLiteral("Update Settings Set QueueColWidths=?"), {stored});
        EXPECT_EQ(list()->columnWidths(), QStringLiteral("258,47,72,77,47,53,200,200")) << stored.toString().toStdString();
        delete Queue::existing();
    }
    // A full list of eight numbers is used exactly as stored.
    conn.exec(QStringLiteral("Update Settings Set QueueColWidths='100,40,60,60,40,40,150,150'"));
    EXPECT_EQ(list()->columnWidths(), QStringLiteral("100,40,60,60,40,40,150,150"));
}

TEST_F(QueueTest, ClosingSavesGeometryAndWidths)
{
    // setGeometry takes x then y, so 30 is stored as QueueLeft and 120 as QueueTop.
    queue()->setGeometry(30, 120, 700, 400);
    list()->setColumnWidth(0, 300);
    queue()->close();
    const db::Row row = conn.first(QStringLiteral("Select * from Settings"));
    EXPECT_EQ(row.integer("QueueTop"), 120);
    EXPECT_EQ(row.integer("QueueLeft"), 30);
    EXPECT_EQ(row.integer("QueueHeight"), 400);
    EXPECT_EQ(row.integer("QueueWidth"), 700);
    EXPECT_TRUE(row.text("QueueColWidths").startsWith("300,"));
    // Whether or not the window is still open after close, no transaction may be left pending on
    // its database.
    EXPECT_FALSE(Queue::isOpen() && queue()->db.inTransaction());
}

TEST_F(QueueTest, AWindowAtTheTopEdgeSavesNothing)
{
    conn.exec(QStringLiteral("Update Settings Set QueueTop=77, QueueColWidths='1,2,3,4,5,6,7,8'"));
    // A y of 0 puts the window at the top edge, so SaveSize leaves both the stored top of 77 and
    // the stored widths untouched.
    queue()->setGeometry(30, 0, 700, 400);
    list()->setColumnWidth(0, 300);
    queue()->SaveSize();
    const db::Row row = conn.first(QStringLiteral("Select * from Settings"));
    EXPECT_EQ(row.integer("QueueTop"), 77);
    EXPECT_EQ(row.text("QueueColWidths"), "1,2,3,4,5,6,7,8");
}

TEST_F(QueueTest, FirstRunWithAnEmptyQueueBlinksImportOnlyAndKeepsItClickable)
{
    using platform::Attention::emphasised;
    Code::FirstRun = true;
    Queue* q = queue();
    q->show();
    ASSERT_TRUE(q->FirstRunTimer->isActive());
    const QImage plain = lookOf(q->pbImport);
    // Odd ticks turn the emphasis on and even ticks turn it off. Through both phases Import keeps
    // its caption and stays on top, and Import Many is never emphasised.
    for (int tick = 1; tick <= 4; ++tick) {
        SCOPED_TRACE(tick);
        q->FirstRunTimer_Action();
        const bool on = tick % 2 == 1;
        EXPECT_EQ(emphasised(q->pbImport), on);
        EXPECT_EQ(lookOf(q->pbImport) != plain, on);
        EXPECT_TRUE(drawnAndOnTop(q->pbImport));
        EXPECT_EQ(q->pbImport->text(), "Import");
        EXPECT_FALSE(emphasised(q->pbImportMany));
        EXPECT_TRUE(drawnAndOnTop(q->pbImportMany));
    }

    // A click on Import reaches its handler in both phases; the cancelled
    // chooser leaves the blink going.
    int chosen = 0;
    // Counts the handler's calls and returns an empty name, which is the cancelled chooser of the
    // comment above.
    Queue::ChooseFile = [&] {
        ++chosen;
        return QString();
    };
    for (int tick = 1; tick <= 2; ++tick) {
        q->FirstRunTimer_Action();
        EXPECT_TRUE(clickReaches(q->pbImport)) << tick;
        EXPECT_EQ(chosen, tick);
    }
    // Cleared because the lambda holds a reference to the local counter, which ends with this
    // test.
    Queue::ChooseFile = nullptr;

    q->DisableScreen();  // a run does not stop the blink
    q->FirstRunTimer_Action();
    EXPECT_TRUE(q->FirstRunTimer->isActive());
    EXPECT_TRUE(drawnAndOnTop(q->pbImport));
}

TEST_F(QueueTest, NoBlinkWithFilesQueuedOrAfterTheFirstRun)
{
    // With a file already queued, a first run does not start the blink. With the queue emptied but
    // FirstRun false, it does not start either.
    addFile(addNzb("a.nzb"), "a.rar", segments(2, "a"));
    Code::FirstRun = true;
    EXPECT_FALSE(queue()->FirstRunTimer->isActive());
    delete Queue::existing();
    conn.exec(QStringLiteral("Delete from NZBFiles"));
    Code::FirstRun = false;
    EXPECT_FALSE(queue()->FirstRunTimer->isActive());
}

TEST_F(QueueTest, OneTickServesAllThreeRequestsInOrder)
{
    Queue* q = queue();
    addFile(addNzb("a.nzb"), "a.rar", segments(2, "a"));
    // All three request flags are set before one tick. The tick clears every flag, and the load
    // runs after the disable, so the buttons end up enabled.
    Code::QueueEnable = true;
    Code::QueueDisable = true;
    Code::QueueLoad = true;
    q->tGui_Action();
    EXPECT_FALSE(Code::QueueEnable || Code::QueueDisable || Code::QueueLoad);
    EXPECT_EQ(rowNames(), QStringList{"a.rar"});
    for (QPushButton* b : commandButtons(q))
        EXPECT_TRUE(b->isEnabled());  // the reload ran last and enabled them

    // A disable request on its own turns off the command buttons but leaves Help usable.
    Code::QueueDisable = true;
    q->tGui_Action();
    for (QPushButton* b : commandButtons(q))
        EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(q->pbHelp->isEnabled());
}

TEST_F(QueueTest, StatusCountAndProgressBar)
{
    Queue* q = queue();
    // With nothing queued, the bar is set up with a maximum of 100 and a value of 0.
    q->SetupBar();
    EXPECT_EQ(q->Bar1->maximum(), 100);
    EXPECT_EQ(q->Bar1->value(), 0);
    EXPECT_EQ(q->TotalParts, 0);

    // The status line counts the entries of DecodeStack, here three.
    q->DecodeStack = {"1-a", "2-b", "3-c"};
    q->UpdateFilesCount();
    EXPECT_EQ(q->stStatus->text(), "Files ready to decode=3");

    // Two files with 4 and 6 segments give 10 parts in all; touching three of those parts puts the
    // bar at 3 of 10.
    const qint64 nzb = addNzb("n.nzb");
    addFile(nzb, "a.rar", segments(4, "a"));
    addFile(nzb, "b.rar", segments(6, "b"));
    touchPart("a.rar", 1);
    touchPart("b.rar", 2);
    touchPart("b.rar", 3);
    q->Load();
    EXPECT_EQ(q->TotalParts, 10);
    EXPECT_EQ(q->Bar1->maximum(), 10);
    EXPECT_EQ(q->Bar1->value(), 3);
}

TEST_F(QueueTest, ActivationLeavesAClosedDownloadWindowClosed)
{
    Queue* q = queue();
    // Starts from a closed download window, so that activating and deactivating the queue can be
    // shown not to open it.
    if (Downloader::isOpen())
        delete Downloader::existing();
    q->Event_Activate();
    q->Event_Deactivate();
    EXPECT_FALSE(Downloader::isOpen());
}
