/*
 * Drives the queue window's commands: clear, clear all, sorting, filename adjustment, help, saving
 * the row order, renaming a row and importing NZB files. Each test seeds NZB and file rows through
 * the fixture's conn, opens the window with queue(), and calls button actions or events directly.
 * It then compares the list through rowNames() and cell(), and the tables through conn.
 * Queue::ChooseFile stands in for the file chooser, and tests that set it reset it to nullptr.
 * Imports run in a separate import window, and finishImport waits for that window to close, then
 * runs the queue's timer handler once.
 */
#include "QueueFixture.h"

#include "download/window/Downloader.h"
#include "hold/AdjustFilename.h"
#include "import/ImportNZB.h"
#include "platform/Attention.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Row count of the named table; the name is pasted straight into the SQL text.
qint64 count(db::Database& conn, const QString& table)
{
    return conn.first("Select count(*) as n from " + table).integer("n");
}

}  // namespace

TEST_F(QueueTest, ClearRemovesTheSelectedRowsAndTheirNzbWhenNothingElseUsesIt)
{
    const qint64 keep = addNzb("keep.nzb");
    const qint64 gone = addNzb("gone.nzb");
    const qint64 par = addNzb("par.nzb");
    addFile(keep, "1.bin", segments(1, "a"));
    addFile(gone, "2.bin", segments(1, "b"));
    addFile(par, "3.bin", segments(1, "c"));
    addFile(keep, "4.bin", segments(1, "d"));
    addFile(keep, "5.bin", segments(1, "e"));
    conn.exec(QStringLiteral("Insert into PAR2 (NZBID, Filename) values (?, '3.par2')"), {par});
    Queue* q = queue();
    Downloader* d = Downloader::instance();
    // Rows 1 and 2 are 2.bin and 3.bin, the second and third files added.
    list()->setSelected(1, true);
    list()->setSelected(2, true);
    q->pbClear_Action();
    EXPECT_EQ(rowNames(), (QStringList{"1.bin", "4.bin", "5.bin"}));
    QStringList left;
    for (const db::Row& r : conn.query("Select Filename from NZBFiles order by TheOrder"))
        left << r.text("Filename");
    EXPECT_EQ(left, rowNames());
    QStringList nzbs;
    for (const db::Row& r : conn.query("Select Name from NZB order by ID"))
        nzbs << r.text("Name");
    // gone.nzb is removed because no file row uses it any more.
    EXPECT_EQ(nzbs, (QStringList{"keep.nzb", "par.nzb"}));  // the PAR2 row still refers to par.nzb
    EXPECT_TRUE(d->pbStart->isEnabled());
    // TotalParts counts the segments left: three files with one segment each.
    EXPECT_EQ(q->TotalParts, 3);

    // The forward-delete key presses Clear; emptying the list disables Start and Check.
    list()->selectAll();
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(list()->rowCount(), 0);
    EXPECT_FALSE(d->pbStart->isEnabled());
    EXPECT_FALSE(d->pbCheck->isEnabled());
    // Clearing leaves no transaction open on the window's connection.
    EXPECT_FALSE(q->db.inTransaction());
}

TEST_F(QueueTest, ClearAllEmptiesTheQueueTablesButKeepsHeldFiles)
{
    const qint64 held = addNzb("held.nzb");
    const qint64 queued = addNzb("queued.nzb");
    addFile(queued, "a.bin", segments(2, "a"));
    conn.exec(QStringLiteral("Insert into Hold (NZBID, Filename) values (?, 'h.bin')"), {held});
    conn.exec(QStringLiteral("Insert into PAR2 (NZBID, Filename) values (?, 'a.par2')"), {queued});
    conn.exec(QStringLiteral("Insert into PAR2Files (PAR2ID, Filename) values (1, 'a.bin')"));
    conn.exec(QStringLiteral("Update Unknown Set Counter=12"));
    touchPart("a.bin", 1);
    Queue* q = queue();
    // A part is pushed onto aStack so the test can see Clear All empty it.
    Code::aStack.push_front(std::make_shared<Part>());
    q->pbClearAll_Action();
    EXPECT_EQ(list()->rowCount(), 0);
    EXPECT_TRUE(Code::aStack.empty());
    EXPECT_EQ(count(conn, "NZBFiles"), 0);
    EXPECT_EQ(count(conn, "PAR2"), 0);
    EXPECT_EQ(count(conn, "PAR2Files"), 0);
    // The Unknown counter, set to 12 above, is reset to 0.
    EXPECT_EQ(conn.first("Select Counter from Unknown").integer("Counter"), 0);
    EXPECT_EQ(conn.first("Select Name from NZB").text("Name"), "held.nzb");
    EXPECT_EQ(count(conn, "NZB"), 1);
    // The part file on disk survives; only the tables are cleared.
    EXPECT_TRUE(QFile::exists(Code::fParts.get() + "/a.bin-p00001.txt"));
    EXPECT_FALSE(Downloader::instance()->pbStart->isEnabled());
    EXPECT_EQ(q->Bar1->maximum(), 100);
}

// Column 2 holds segment counts 10, 9 and 100. As text they would sort "10", "100", "9" (b, c, a);
// compared as numbers they give a, b, c.
TEST_F(QueueTest, SortingByACountColumnComparesNumbers)
{
    const qint64 nzb = addNzb("n.nzb");
    addFile(nzb, "b.bin", segments(10, "b"));
    addFile(nzb, "a.bin", segments(9, "a"));
    addFile(nzb, "c.bin", segments(100, "c"));
    queue();
    list()->sortItems(2, Qt::AscendingOrder);
    EXPECT_EQ(rowNames(), (QStringList{"a.bin", "b.bin", "c.bin"}));
    list()->sortItems(2, Qt::DescendingOrder);
    EXPECT_EQ(rowNames(), (QStringList{"c.bin", "b.bin", "a.bin"}));
    list()->sortItems(0, Qt::AscendingOrder);  // text order
    EXPECT_EQ(rowNames(), (QStringList{"a.bin", "b.bin", "c.bin"}));
    // A heading click sorts once; a second click turns the order round.
    Q_EMIT list()->header()->sectionClicked(2);
    EXPECT_EQ(rowNames(), (QStringList{"a.bin", "b.bin", "c.bin"}));
    Q_EMIT list()->header()->sectionClicked(2);
    EXPECT_EQ(rowNames(), (QStringList{"c.bin", "b.bin", "a.bin"}));
}

TEST_F(QueueTest, AdjustOpensTheFilenameDialogForTheCurrentRow)
{
    const qint64 nzb = addNzb("n.nzb");
    addFile(nzb, "a.bin", segments(1, "a"));
    const qint64 b = addFile(nzb, "b.bin", segments(1, "b"));
    Queue* q = queue();
    list()->clearSelection();
    // With no row selected the command only asks for a file, and no dialog opens.
    q->pbAdjust_Action();
    EXPECT_EQ(dialogs().messages, QStringList{"Please click on a file."});
    EXPECT_FALSE(AdjustFilename::isOpen());

    list()->setSelected(1, true);
    q->pbAdjust_Action();
    ASSERT_TRUE(AdjustFilename::isOpen());
    AdjustFilename* dialog = AdjustFilename::existing();
    EXPECT_EQ(dialog->NZBFilesID, QString::number(b));
    EXPECT_EQ(dialog->stFilename->text(), "b.bin");
    EXPECT_EQ(dialog->efSubject->toPlainText(), "b.bin");

    // A new name already queued comes back made unique, in the row and the list.
    dialog->efNewFilename->setPlainText("a.bin");
    dialog->pbChange_Action();
    const QString stored = conn.first("Select Filename from NZBFiles where ID=?", {b}).text("Filename");
    EXPECT_TRUE(stored.startsWith("a.bin.QV-DUPE")) << stored.toStdString();
    EXPECT_EQ(list()->cell(1, 0), stored);
    delete AdjustFilename::existing();
}

TEST_F(QueueTest, HelpOpensTheQueuePage)
{
    queue();
    desktop().clear();
    queue()->pbHelp_Action();
    ASSERT_EQ(desktop().urls.size(), 1);
    // Exactly one URL opens; it names the queue page and ends with the source parameter.
    EXPECT_TRUE(desktop().urls[0].contains("queue")) << desktop().urls[0].toStdString();
    EXPECT_TRUE(desktop().urls[0].endsWith("?source=Quorvane"));
}

TEST_F(QueueTest, SaveOrderStoresTheRowOrderForTheNextLoad)
{
    const qint64 nzb = addNzb("n.nzb");
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
        addFile(nzb, name, segments(1, name));
    Queue* q = queue();
    // Moving the last row to the top gives c, a, b. SaveOrder writes that order as TheOrder 0, 1
    // and 2, and Load reads it back.
    list()->insertTopLevelItem(0, list()->takeTopLevelItem(2));  // the user drags the last row to the top
    q->SaveOrder();
    EXPECT_EQ(q->stStatus->text(), "All done.");
    q->Load();
    EXPECT_EQ(rowNames(), (QStringList{"c.bin", "a.bin", "b.bin"}));
    QList<qint64> orders;
    for (const db::Row& r : conn.query("Select TheOrder from NZBFiles order by TheOrder"))
        orders << r.integer("TheOrder");
    EXPECT_EQ(orders, (QList<qint64>{0, 1, 2}));
}

TEST_F(QueueTest, ASaveOrderThatFailsHalfWayRollsBack)
{
    startDebugLog();
    const qint64 nzb = addNzb("n.nzb");
    addFile(nzb, "a.bin", segments(1, "a"));
    const qint64 b = addFile(nzb, "b.bin", segments(1, "b"));
    Queue* q = queue();
    // The trigger aborts any update of b's row, so SaveOrder fails partway through.
    conn.exec(QStringLiteral("Create Trigger refuse Before Update On NZBFiles When NEW.ID=%1 "
                             "Begin Select RAISE(ABORT, 'refused'); End").arg(b));
    list()->insertTopLevelItem(0, list()->takeTopLevelItem(1));
    q->SaveOrder();
    EXPECT_TRUE(debugLog().contains("Queue.SaveOrder: Unknown error."));
    EXPECT_FALSE(q->db.inTransaction());
    QList<qint64> orders;
    for (const db::Row& r : conn.query("Select TheOrder from NZBFiles order by ID"))
        orders << r.integer("TheOrder");
    // Both rows keep their earlier values 1 and 2, so the whole save was undone.
    EXPECT_EQ(orders, (QList<qint64>{1, 2}));  // the first row's update went back too
    // The connection is free for the next write.
    conn.exec(QStringLiteral("Drop Trigger refuse"));
    // With the trigger gone, a second save works: b is the top row and gets TheOrder 0.
    q->SaveOrder();
    EXPECT_EQ(conn.first("Select TheOrder from NZBFiles where ID=?", {b}).integer("TheOrder"), 0);
}

TEST_F(QueueTest, UpdateFilenameRenamesTheFirstRowWithThatId)
{
    const qint64 nzb = addNzb("n.nzb");
    addFile(nzb, "a.bin", segments(1, "a"));
    const qint64 b = addFile(nzb, "b.bin", segments(1, "b"));
    Queue* q = queue();
    // Row 0 (a.bin) is given b's id in column 99. UpdateFilename renames only that first match,
    // and the unknown id 999 changes nothing.
    list()->setCell(0, 99, QString::number(b));  // two rows holding the same id
    q->UpdateFilename(QString::number(b), "new.bin");
    q->UpdateFilename("999", "none.bin");
    EXPECT_EQ(rowNames(), (QStringList{"new.bin", "b.bin"}));
}

namespace {

// Builds a minimal NZB of one file, with segments numbered 1 to segments, each of 100 bytes. For
// example, ("movie.rar", 2) gives segments movie.rar.1@x and movie.rar.2@x and the subject post
// "movie.rar" yEnc (1/2).
QByteArray nzbDocument(const QByteArray& name, int segments)
{
    QByteArray segs;
    for (int i = 1; i <= segments; ++i)
        segs += "<segment bytes=\"100\" number=\"" + QByteArray::number(i) + "\">" + name + "." + QByteArray::number(i)
            + "@x</segment>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">"
           "<file poster=\"p\" date=\"1\" subject=\"post &quot;"
        + name + "&quot; yEnc (1/" + QByteArray::number(segments)
        + ")\"><groups><group>alt.test</group></groups><segments>" + segs + "</segments></file></nzb>\n";
}

// Waits for the import window's run to end and for the queue to serve its
// requests, as its timers would.
void finishImport(Queue* q)
{
    // Waits up to 20 seconds for the import window to close.
    ASSERT_TRUE(QTest::qWaitFor([] { return !ImportNZB::isOpen(); }, 20000));
    // The worker posts its message for the user before the report that
    // closes the window, but the window's task delivers all its reports at
    // once, possibly ahead of that message: it is in the queue by now.
    QCoreApplication::sendPostedEvents();
    // One run of the queue's timer handler serves whatever the import asked of the queue.
    q->tGui_Action();
}

}  // namespace

TEST_F(QueueTest, ImportTestsTheNameAndTheQueueBeforeImporting)
{
    // The name is stored as SHOW.NZB. The later show.nzb and Show.nzb are reported as already
    // present, so that check ignores letter case.
    addFile(addNzb("SHOW.NZB"), "a.bin", segments(1, "a"));
    Queue* q = queue();
    struct Case {
        QString file;
        QString message;
    };
    const Case cases[] = {
        {"/elsewhere/Movie.nzb.txt", "Please make sure the filename ends with '.nzb'"},
        {"/elsewhere/Movie", "Please make sure the filename ends with '.nzb'"},
        {"/elsewhere/show.nzb", "File already present in Queue list."},
    };
    for (const Case& c : cases) {
        dialogs().clear();
        Queue::ChooseFile = [&] { return c.file; };
        q->pbImport_Action();
        EXPECT_EQ(dialogs().messages, QStringList{c.message}) << c.file.toStdString();
        dialogs().clear();
        // A drop of the same path must give the same message as the button.
        q->pbImport_DropObject({c.file});
        EXPECT_EQ(dialogs().messages, QStringList{c.message}) << c.file.toStdString();
    }
    dialogs().clear();
    q->OpenDocumentEvent("/elsewhere/Show.nzb");
    EXPECT_EQ(dialogs().messages, QStringList{"File already present in Queue list."});
    // None of the refused names opened an import window.
    EXPECT_FALSE(ImportNZB::isOpen());
    Queue::ChooseFile = nullptr;
}

TEST_F(QueueTest, ImportOfOneFileEndsTheBlinkAndReloadsTheQueue)
{
    Code::FirstRun = true;
    Queue* q = queue();
    ASSERT_TRUE(q->FirstRunTimer->isActive());
    // An empty path means the chooser was cancelled: the blink keeps going and nothing is
    // imported.
    Queue::ChooseFile = [] { return QString(); };  // cancelled
    q->pbImport_Action();
    EXPECT_TRUE(q->FirstRunTimer->isActive());
    EXPECT_FALSE(ImportNZB::isOpen());

    // One tick of the blink timer emphasises the Import button.
    q->FirstRunTimer_Action();  // Import emphasised mid-blink
    ASSERT_TRUE(platform::Attention::emphasised(q->pbImport));
    QTemporaryDir dir;
    const QString file = dir.path() + "/Movie.NZB";
    touch(file, nzbDocument("movie.rar", 2));
    Queue::ChooseFile = [&] { return file; };
    q->pbImport_Action();
    Queue::ChooseFile = nullptr;
    EXPECT_FALSE(q->FirstRunTimer->isActive());
    EXPECT_FALSE(platform::Attention::emphasised(q->pbImport));
    EXPECT_EQ(q->stStatus->text(), "Ready.");
    finishImport(q);
    EXPECT_EQ(rowNames(), QStringList{"movie.rar"});
    // Column 7 holds the name of the NZB file the row came from.
    EXPECT_EQ(list()->cell(0, 7), "Movie.NZB");
}

TEST_F(QueueTest, EveryEndOfAnImportGivesTheQueueItsButtonsBack)
{
    const QString refused = QStringLiteral("XmlException error. Please try a different NZB file.");
    struct Case {
        const char* file;
        QByteArray content;
        QString message;
        QStringList rows;
    };
    // An empty file and a PNG header both give the XML error message; only the good document adds
    // a row.
    const Case cases[] = {
        {"empty.nzb", QByteArray(), refused, {}},
        {"picture.nzb", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20), refused, {}},
        {"good.nzb", nzbDocument("good.rar", 1), QString(), {"good.rar"}},
    };
    Queue* q = queue();
    // The queue's tick comes only after the run: whatever the run asked of
    // the queue is served in that one tick, as it is after a quick run.
    q->tGui->stop();
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        dialogs().clear();
        const QString file = dir.path() + "/" + c.file;
        touch(file, c.content);
        Queue::ChooseFile = [&] { return file; };
        q->pbImport_Action();
        finishImport(q);
        EXPECT_EQ(dialogs().messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        // After every outcome, failed or not, all five buttons are enabled again.
        for (QPushButton* b : {static_cast<QPushButton*>(q->pbImport), q->pbImportMany, q->pbAdjust, q->pbClear,
                               q->pbClearAll})
            EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
        EXPECT_EQ(rowNames(), c.rows);
    }
    Queue::ChooseFile = nullptr;
}

TEST_F(QueueTest, ADropImportsOnlyItsFirstFileAndLeavesTheBlink)
{
    Code::FirstRun = true;
    Queue* q = queue();
    q->stStatus->setText("as it was");
    QTemporaryDir dir;
    QStringList files;
    for (const char* name : {"one", "two", "three"}) {
        files << dir.path() + "/" + name + ".nzb";
        touch(files.last(), nzbDocument(QByteArray(name) + ".rar", 1));
    }
    // Of the three dropped files only the first is imported. The blink keeps running and the
    // status text is left as the test set it.
    q->pbImport_DropObject(files);
    EXPECT_TRUE(q->FirstRunTimer->isActive());
    EXPECT_EQ(q->stStatus->text(), "as it was");
    finishImport(q);
    EXPECT_EQ(rowNames(), QStringList{"one.rar"});

    // Opening the second file as a document imports it after the first.
    q->OpenDocumentEvent(files[1]);
    finishImport(q);
    EXPECT_EQ(rowNames(), (QStringList{"one.rar", "two.rar"}));
}

TEST_F(QueueTest, ImportManyShowsTheImportWindow)
{
    Code::FirstRun = true;
    Queue* q = queue();
    // Import Many stops the blink, sets the status to "Ready." and shows the import window, which
    // the test deletes.
    q->pbImportMany_Action();
    EXPECT_FALSE(q->FirstRunTimer->isActive());
    EXPECT_EQ(q->stStatus->text(), "Ready.");
    ASSERT_TRUE(ImportNZB::isOpen());
    EXPECT_TRUE(ImportNZB::existing()->isVisible());
    delete ImportNZB::existing();
}
