/*
 * Tests for the Import NZB window. They cover its layout and the ways to add NZB files (chooser,
 * drop, folder) with their duplicate checks, clearing rows, and the run that imports the listed
 * files into the database and then closes the window. The fixture replaces ImportNZB's file and
 * folder choosers with lambdas that return chosen, so a press takes whatever path the test set.
 * The run is a worker (taskGUI) that reports through taskGUI_UpdateUI and leaves requests in Code
 * flags, which tGUI_Action carries out on the main thread. Several tests hold a BEGIN IMMEDIATE
 * lock on another connection to stop a run at its first write.
 */
#include "ImportFixtures.h"

#include "app/App.h"
#include "app/Notices.h"
#include "core/Task.h"
#include "import/ImportNZB.h"
#include "support/Recorders.h"

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <thread>

using namespace nzbfix;

namespace {

class ImportWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        startApp();
        ResetRequests();
        ASSERT_TRUE(dir.isValid());
        // Both choosers return chosen; leaving it empty acts as a cancelled chooser.
        ImportNZB::ChooseFile = [this] { return chosen; };
        ImportNZB::ChooseFolder = [this] { return chosen; };
        w = ImportNZB::instance();
        dialogs().clear();
    }
    void TearDown() override
    {
        ImportNZB::ChooseFile = nullptr;
        ImportNZB::ChooseFolder = nullptr;
        // w is a QPointer, so it is null once the window has been deleted, and close is skipped.
        if (w)
            w->close();
    }

    QString write(const QString& name, const QByteArray& content = Nzb(SimpleFile("x.rar")))
    {
        return Write(dir, name, content);
    }
    QStringList column(int c) const
    {
        QStringList out;
        for (int i = 0; i < w->list->topLevelItemCount(); ++i)
            out << w->list->topLevelItem(i)->text(c);
        return out;
    }
    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (int i = 0; i < w->list->topLevelItemCount(); ++i)
            if (w->list->topLevelItem(i)->isSelected())
                rows << i;
        return rows;
    }
    // Waits for the worker, then lets the window's timer act.
    void finishRun()
    {
        // Waits up to ten seconds for the worker to stop or the window to go. It then runs the
        // timer slot once, so the worker's last requests are acted on. Finally it delivers
        // deferred deletes, so a window that closed is really gone.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !w || !w->taskGUI->isRunning(); }, 10000));
        QTest::qWait(20);  // the worker's last reports
        if (w)
            w->tGUI_Action();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QTemporaryDir dir;
    QString chosen;
    QPointer<ImportNZB> w;
};

}  // namespace

TEST_F(ImportWindow, FormAfterOpenAndOnResize)
{
    EXPECT_EQ(w->windowTitle(), "Import NZB File(s)");
    EXPECT_EQ(w->size(), QSize(640, 322));
    EXPECT_EQ(w->list->headerItem()->text(0), "NZB Filename");
    EXPECT_EQ(w->list->headerItem()->text(1), "Path");
    EXPECT_EQ(w->list->geometry(), QRect(20, 20, 600, 202));
    EXPECT_EQ(w->Bar->geometry(), QRect(20, 293, 600, 15));
    EXPECT_EQ(w->Bar2->geometry(), QRect(20, 274, 600, 15));
    EXPECT_EQ(w->pbImportFile->geometry(), QRect(20, 239, 80, 22));
    EXPECT_EQ(w->pbImportFolder->geometry(), QRect(109, 239, 100, 22));
    EXPECT_EQ(w->pbStart->geometry(), QRect(551, 239, 69, 22));
    EXPECT_TRUE(w->pbStart->isDefault());
    EXPECT_EQ(w->Bar2->toolTip(), "Overall progress");
    EXPECT_TRUE(dialogs().messages.isEmpty());

    w->resize(800, 400);
    // Layout follows on the resize event, so the test waits until the list has its new width.
    ASSERT_TRUE(QTest::qWaitFor([this] { return w->list->width() == 760; }, 20000));
    // At 800 by 400, the list keeps 20-pixel margins (760 wide) and grows to 280 high. The buttons
    // move down by 78, from 239 to 317. Start keeps its right edge 20 pixels from the window's
    // right (711 + 69 = 780).
    EXPECT_EQ(w->list->geometry(), QRect(20, 20, 760, 280));
    EXPECT_EQ(w->pbImportFile->geometry(), QRect(20, 317, 80, 22));
    EXPECT_EQ(w->pbStart->geometry(), QRect(711, 317, 69, 22));
    EXPECT_EQ(w->Bar->geometry(), QRect(20, 371, 760, 15));
}

TEST_F(ImportWindow, ImportFileChecksNameListAndQueue)
{
    Exec("Insert into NZB (Name) values ('Toms.nzb')");
    Exec("Insert into NZB (Name) values ('done.nzb')");
    QDir(dir.path()).mkdir("other");
    struct Case {
        QString path;
        QString message;  // empty: listed
    };
    // Listed.nzb is chosen twice: once as it is, and once with only its file name upper-cased,
    // since the folder part is put back unchanged.
    const QString listed = write("Listed.nzb");
    const Case cases[] = {
        {write("Report.NZB"), ""},
        {write("report.nzb.txt"), "Please make sure the filename ends with '.nzb'"},
        {write("nzb"), "Please make sure the filename ends with '.nzb'"},
        {write("report.nz"), "Please make sure the filename ends with '.nzb'"},
        {listed, ""},
        {listed.toUpper().replace(dir.path().toUpper(), dir.path()), "LISTED.NZB already in list."},
        {write("Tom's.nzb"), "Tom's.nzb already imported."},
        {Write(dir, "other/done.nzb", "x"), "done.nzb already imported."},
        {write("Done.nzb"), ""},
    };
    // The name check ignores letter case ("Report.NZB" is taken). So does the in-list check
    // ("LISTED.NZB"). The already-imported check matches the name without its folder. A chosen
    // Tom's.nzb is refused against the stored Toms.nzb, but Done.nzb is accepted against done.nzb.
    int rows = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        dialogs().clear();
        chosen = c.path;
        w->pbImportFile->click();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(dialogs().messages.isEmpty()) << dialogs().messages.join("|").toStdString();
            ++rows;
            // Each accepted file becomes the only selected row, which is always the last row.
            EXPECT_EQ(selectedRows(), QList<int>{rows - 1});
        } else {
            EXPECT_EQ(dialogs().messages, QStringList{c.message});
        }
        EXPECT_EQ(w->list->topLevelItemCount(), rows);
    }
    EXPECT_EQ(column(0), (QStringList{"Report.NZB", "Listed.nzb", "Done.nzb"}));
    EXPECT_EQ(column(1)[0], dir.path() + "/Report.NZB");

    dialogs().clear();
    chosen.clear();  // cancelled chooser
    w->pbImportFile->click();
    EXPECT_TRUE(dialogs().messages.isEmpty());
    EXPECT_EQ(w->list->topLevelItemCount(), rows);
}

TEST_F(ImportWindow, DropsAndFoldersCountSkippedFiles)
{
    const QString a = write("a.nzb"), b = write("b.nzb"), c = write("c.nzb");
    chosen = a;
    w->pbImportFile->click();
    chosen = b;
    w->pbImportFile->click();

    // a and b are already listed and c is new. The folder path is not counted, so exactly two
    // files are reported as skipped.
    w->pbImportFile_DropObject({a, b, c, dir.path()});
    EXPECT_EQ(column(0), (QStringList{"a.nzb", "b.nzb", "c.nzb"}));
    // Only the newly added row ends up selected.
    EXPECT_EQ(selectedRows(), QList<int>{2});
    EXPECT_EQ(dialogs().messages, QStringList{"2 files skipped because they were already in the list or in the Queue."});

    // Folders: nothing in one, a folder named like an NZB file in another;
    // files dropped on Import Folder are ignored.
    QDir(dir.path()).mkpath("empty");
    QDir(dir.path()).mkpath("odd/sub.nzb");
    Write(dir, "odd/readme.txt", "x");
    dialogs().clear();
    // The empty folder adds nothing. A folder named sub.nzb is not taken as a file, and readme.txt
    // is not an NZB file. The file a dropped on Import Folder is ignored without any message.
    w->pbImportFolder_DropObject({dir.path() + "/empty", dir.path() + "/odd", a});
    EXPECT_TRUE(dialogs().messages.isEmpty());
    EXPECT_EQ(w->list->topLevelItemCount(), 3);

    QDir(dir.path()).mkpath("f1");
    QDir(dir.path()).mkpath("f2");
    QStringList inF1;
    for (const char* n : {"f1/p.nzb", "f1/q.nzb", "f2/r.nzb", "f2/s.nzb"})
        inF1 << Write(dir, n, "x");
    // Both folders are read, adding four files and bringing the list from 3 rows to 7.
    w->pbImportFolder_DropObject({dir.path() + "/f1", dir.path() + "/f2"});
    EXPECT_EQ(w->list->topLevelItemCount(), 7);
    w->pbImportFolder_DropObject({dir.path() + "/f1", dir.path() + "/f2"});
    EXPECT_EQ(dialogs().messages, QStringList{"4 files skipped because they were already in the list or in the Queue."});

    dialogs().clear();
    Write(dir, "f1/t.nzb", "x");
    // Through the button, f1 yields p.nzb and q.nzb, both already listed and so counted as
    // skipped, and t.nzb, which is added.
    chosen = dir.path() + "/f1";
    w->pbImportFolder->click();
    EXPECT_EQ(w->list->topLevelItemCount(), 8);
    EXPECT_EQ(dialogs().messages, QStringList{"2 files skipped because they were already in the list or in the Queue."});
}

TEST_F(ImportWindow, ClearRemovesSelectedRowsAndDeleteKeyPressesClear)
{
    for (const char* n : {"1.nzb", "2.nzb", "3.nzb", "4.nzb", "5.nzb"}) {
        chosen = write(n);
        w->pbImportFile->click();
    }
    w->list->clearSelection();
    // Clear does nothing when no row is selected.
    w->pbClear->click();  // nothing selected: nothing removed
    EXPECT_EQ(w->list->topLevelItemCount(), 5);

    for (int i : {0, 2, 3})
        w->list->topLevelItem(i)->setSelected(true);
    // The timer leaves a user's selection alone while no run is under way.
    w->tGUI_Action();
    EXPECT_EQ(selectedRows(), (QList<int>{0, 2, 3}));
    w->pbClear->click();
    // Rows 0, 2 and 3 go, leaving 2.nzb and 5.nzb in order.
    EXPECT_EQ(column(0), (QStringList{"2.nzb", "5.nzb"}));

    w->list->topLevelItem(1)->setSelected(true);
    w->list->setFocus();
    // The Delete key works like Clear, removing the selected 5.nzb.
    QTest::keyClick(w->list, Qt::Key_Delete);
    EXPECT_EQ(column(0), QStringList{"2.nzb"});
    QTest::keyClick(w->list, Qt::Key_Backspace);
    EXPECT_EQ(w->list->topLevelItemCount(), 1);

    w->pbClearAll->click();
    EXPECT_EQ(w->list->topLevelItemCount(), 0);
    w->pbClearAll->click();
    // Clear All on an empty list shows nothing.
    EXPECT_TRUE(dialogs().messages.isEmpty());
}

TEST_F(ImportWindow, HelpOpensTheImportPage)
{
    desktop().clear();
    w->pbHelp->click();
    ASSERT_EQ(desktop().urls.size(), 1);
    EXPECT_TRUE(desktop().urls[0].contains("import"));
    EXPECT_TRUE(desktop().urls[0].endsWith("?source=Quorvane"));
}

TEST_F(ImportWindow, StartWithNoRowsOnlySaysSo)
{
    w->pbStart->click();
    EXPECT_EQ(dialogs().messages, QStringList{"Please use the import buttons to import one or more files."});
    EXPECT_FALSE(w->running());
    // No run starts, so the overall bar keeps its maximum of 100.
    EXPECT_EQ(w->Bar2->maximum(), 100);
}

TEST_F(ImportWindow, TickCarriesOutTheWorkersRequests)
{
    for (const char* n : {"1.nzb", "2.nzb", "3.nzb"}) {
        chosen = write(n);
        w->pbImportFile->click();
    }
    Code::ImportNzbDisable = true;
    Code::ImportNzbChangeListIndex = 1;
    Code::ImportNZBClose = true;
    // The close request deletes the window, so the list is held through a QPointer.
    QPointer<QTreeWidget> list = w->list;
    w->tGUI_Action();
    // The disable request turns off the list, Start and Import Folder, while Help stays usable.
    EXPECT_FALSE(list->isEnabled());
    EXPECT_FALSE(w->pbStart->isEnabled());
    EXPECT_FALSE(w->pbImportFolder->isEnabled());
    EXPECT_TRUE(w->pbHelp->isEnabled());
    EXPECT_EQ(selectedRows(), QList<int>{1});
    // The disable and close requests are reset once handled. The list index request keeps its
    // value of 1.
    EXPECT_FALSE(Code::ImportNzbDisable);
    EXPECT_FALSE(Code::ImportNZBClose);
    EXPECT_EQ(Code::ImportNzbChangeListIndex, 1);
    // Closing takes effect once the deferred delete is delivered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ImportNZB::isOpen());
}

TEST_F(ImportWindow, ProgressHandler)
{
    w->taskGUI_UpdateUI({{"bar1progress", 3}, {"bar1max", 10}});
    EXPECT_EQ(w->Bar->value(), 3);
    EXPECT_EQ(w->Bar->maximum(), 10);
    // After a maximum of -1, the bar's minimum is checked to still be 0, both at that point and
    // after a real maximum of 5 is set.
    w->taskGUI_UpdateUI({{"bar1max", -1}});
    w->taskGUI_UpdateUI({{"bar1progress", 0}});
    EXPECT_EQ(w->Bar->minimum(), 0);
    w->taskGUI_UpdateUI({{"bar1max", 5}});
    EXPECT_EQ(w->Bar->minimum(), 0);
    EXPECT_EQ(w->Bar->maximum(), 5);
    w->taskGUI_UpdateUI({{"bar2progress", 2}});
    EXPECT_EQ(w->Bar2->value(), 2);
    EXPECT_FALSE(FilenameProblem::isOpen());
    // This report key opens the FilenameProblem notice.
    w->taskGUI_UpdateUI({{"openFileProblemWindow", 0}});
    EXPECT_TRUE(FilenameProblem::isOpen());
    // This report key closes the window at once.
    w->taskGUI_UpdateUI({{"bailout", 0}});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ImportNZB::isOpen());
}

TEST_F(ImportWindow, CompletedRunFillsTheQueueAndCloses)
{
    const QString one = write("one.nzb", Nzb(SimpleFile("one.rar", 2)));
    // two.nzb holds two files, one of which has the subject "nameless". The run therefore writes 2
    // NZB rows and 3 NZBFiles rows, and the notice opens.
    const QString two = write("two.nzb", Nzb(SimpleFile("two.rar") + File("nameless", Group("g"), {{"1", "1", "i"}})));
    chosen = one;
    w->pbImportFile->click();
    chosen = two;
    w->pbImportFile->click();
    w->pbStart->click();
    // The overall bar's maximum is the number of listed NZB files, and ListOfFiles keeps their
    // list order.
    EXPECT_EQ(w->Bar2->maximum(), 2);
    EXPECT_EQ(w->ListOfFiles, (QStringList{one, two}));
    w->pbStart->click();  // a second push during the run changes nothing
    EXPECT_EQ(w->ListOfFiles.size(), 2);
    finishRun();
    EXPECT_FALSE(ImportNZB::isOpen());
    EXPECT_EQ(Count("NZB"), 2);
    EXPECT_EQ(Count("NZBFiles"), 3);
    EXPECT_TRUE(Code::QueueLoad);
    EXPECT_TRUE(FilenameProblem::isOpen());
    EXPECT_FALSE(Code::ImportNzbDisable);
    // The last request selected list row 1, the second file.
    EXPECT_EQ(Code::ImportNzbChangeListIndex, 1);
}

TEST_F(ImportWindow, TheFilenameNoticeNamesTheReportTheImportWrote)
{
    chosen = write("nameless.nzb", Nzb(File("nameless", Group("g"), {{"1", "1", "i"}})));
    w->pbImportFile->click();
    w->pbStart->click();
    finishRun();
    ASSERT_TRUE(FilenameProblem::isOpen());
    FilenameProblem* notice = FilenameProblem::instance();
    const QRegularExpressionMatch named =
        QRegularExpression(QStringLiteral("The file is named: (\\S+)\\. ")).match(notice->StaticText1->text());
    ASSERT_TRUE(named.hasMatch()) << notice->StaticText1->text().toStdString();
    // Names on disk are case-sensitive: the very name, not one like it.
    const QStringList onDisk = QDir(Code::AppDataFolder).entryList({QStringLiteral("*.txt")}, QDir::Files);
    // The folder must hold exactly one .txt file, and its name must be the captured one.
    EXPECT_EQ(onDisk, QStringList{named.captured(1)});
    notice->pbOpen->click();
    // Open hands that exact file path to the desktop recorder.
    EXPECT_EQ(desktop().files, QStringList{Code::AppDataFolder + "/" + named.captured(1)});
    EXPECT_TRUE(dialogs().messages.isEmpty()) << dialogs().messages.join("|").toStdString();
}

TEST_F(ImportWindow, BailOutClosesAtOnceAndTheNextWindowWorks)
{
    // Text that is not XML makes the worker give up, which closes the window.
    chosen = write("bad.nzb", "not xml");
    w->pbImportFile->click();
    w->pbStart->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return !ImportNZB::isOpen(); }, 10000));
    // The message is queued to the main thread as the worker fails; it may
    // arrive just after the window has gone.
    EXPECT_TRUE(QTest::qWaitFor([] { return !dialogs().messages.isEmpty(); }, 20000));
    EXPECT_EQ(dialogs().messages, QStringList{"XmlException error. Please try a different NZB file."});
    // After the bailout, the queue is asked to enable again.
    EXPECT_TRUE(Code::QueueEnable);
    EXPECT_FALSE(Code::ImportNzbDisable);  // no stale request for the next window

    w = ImportNZB::instance();
    // A new window's first tick finds no stale request, so Start stays enabled.
    w->tGUI_Action();
    EXPECT_TRUE(w->pbStart->isEnabled());
    EXPECT_TRUE(ImportNZB::isOpen());
}

// The worker never blocks the window: while it waits for the database, the
// main thread goes on handling timers and the worker's progress reports.
TEST_F(ImportWindow, MainThreadKeepsRunningDuringAnImport)
{
    QByteArray files;
    // Forty files of five segments each.
    for (int i = 0; i < 40; ++i)
        files += SimpleFile("f" + QByteArray::number(i) + ".rar", 5);
    const QString path = write("big.nzb", Nzb(files));

    db::Database lock;
    ASSERT_TRUE(lock.open(Code::fGlobalDB));
    ASSERT_TRUE(lock.exec("BEGIN IMMEDIATE"));

    int ticks = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();

    w->ImportOne(path);
    // The first bar reaches 39 of 39 for 40 files. The worker has parsed them all but is held at
    // the lock. Bar2 shows one NZB file under way.
    ASSERT_TRUE(QTest::qWaitFor([this] { return w->Bar->value() == 39 && w->Bar->maximum() == 39; }, 20000));
    EXPECT_EQ(w->Bar2->value(), 1);
    const int before = ticks;
    // Five more ticks of the 5 ms timer show the main thread keeps running while the worker waits.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= before + 5; }, 20000));
    w->tGUI_Action();
    EXPECT_FALSE(w->pbStart->isEnabled());
    EXPECT_TRUE(w->taskGUI->isRunning());
    // Nothing is written while the lock is held.
    EXPECT_EQ(Count("NZBFiles"), 0);

    ASSERT_TRUE(lock.exec("COMMIT"));
    finishRun();
    EXPECT_FALSE(ImportNZB::isOpen());
    // Once the lock is released, all 40 files are written and the window closes.
    EXPECT_EQ(Count("NZBFiles"), 40);
}

// Closing the window during a run ends the run: the NZB file in work is
// rolled back, what was complete stays.
TEST_F(ImportWindow, ClosingDuringARunLeavesNoHalfImportedNzb)
{
    const QString done = write("done.nzb", Nzb(SimpleFile("done.rar")));
    // An NZB imported completely beforehand. Closing the next run must keep it.
    ImportNZB::instance()->ImportOne(done);
    finishRun();
    ASSERT_EQ(Count("NZB"), 1);

    w = ImportNZB::instance();
    const QString path = write("big.nzb", Nzb(SimpleFile("a.rar") + SimpleFile("b.rar")));
    auto lock = std::make_unique<db::Database>();
    ASSERT_TRUE(lock->open(Code::fGlobalDB));
    ASSERT_TRUE(lock->exec("BEGIN IMMEDIATE"));
    w->ImportOne(path);
    // Waits until the run has progressed while the lock still blocks its writes.
    ASSERT_TRUE(QTest::qWaitFor([this] { return w->Bar->value() == 1; }, 20000));
    // Release the database from another thread while the window waits for
    // its worker.
    std::thread release([&lock] {
        // The delay lets close() reach its wait before the lock is freed.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        lock->exec("COMMIT");
        lock.reset();
    });
    w->close();
    release.join();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ImportNZB::isOpen());
    // Only done.nzb and its one file remain; nothing of big.nzb is kept.
    EXPECT_EQ(Count("NZB"), 1);
    EXPECT_EQ(Count("NZBFiles"), 1);
    EXPECT_TRUE(Code::QueueEnable);
    EXPECT_FALSE(Code::ImportNzbDisable);
}

TEST_F(ImportWindow, ImportOneImportsTheWholeListAndDefersDuringARun)
{
    const QString a = write("a.nzb", Nzb(SimpleFile("a.rar")));
    const QString b = write("b.nzb", Nzb(SimpleFile("b.rar")));
    const QString c = write("c.nzb", Nzb(SimpleFile("c.rar")));
    const QString d = write("d.nzb", Nzb(SimpleFile("d.rar")));
    w->pbImportFile_DropObject({a, b});

    db::Database lock;
    ASSERT_TRUE(lock.open(Code::fGlobalDB));
    ASSERT_TRUE(lock.exec("BEGIN IMMEDIATE"));
    // With a and b already listed, ImportOne adds c and starts a run over all three.
    w->ImportOne(c);
    EXPECT_EQ(w->ListOfFiles, (QStringList{a, b, c}));
    // During the run: a path of the run is not taken again, a new one waits.
    w->ImportOne(c);
    w->ImportOne(d);
    w->ImportOne(d);
    // Of these calls, none changes the running list: c is already in it and d only waits.
    EXPECT_EQ(w->ListOfFiles.size(), 3);
    ASSERT_TRUE(lock.exec("COMMIT"));
    finishRun();

    // The waiting file gets a window and a run of its own.
    ASSERT_TRUE(QTest::qWaitFor([] { return ImportNZB::isOpen(); }, 20000));
    // The window opened for the waiting file.
    w = ImportNZB::existing();
    EXPECT_EQ(w->ListOfFiles, QStringList{d});
    finishRun();
    QStringList names;
    for (const FileRow& r : FileRows())
        names << r.filename;
    EXPECT_EQ(names, (QStringList{"a.rar", "b.rar", "c.rar", "d.rar"}));
}

// The quit during a run: the run under way and the file handed over during
// it are both imported before the program ends, not dropped with the
// window.
TEST_F(ImportWindow, TheQuitImportsTheRunAndTheFilesThatWaitedForIt)
{
    const QString a = write("a.nzb", Nzb(SimpleFile("a.rar")));
    const QString b = write("b.nzb", Nzb(SimpleFile("b.rar")));
    db::Database lock;
    ASSERT_TRUE(lock.open(Code::fGlobalDB));
    // ImportOne(a) starts a run that stops at the lock, so b arrives while that run is under way.
    ASSERT_TRUE(lock.exec("BEGIN IMMEDIATE"));  // holds the run at its first write
    w->ImportOne(a);
    w->ImportOne(b);  // waits for a run of its own
    ASSERT_TRUE(w->taskGUI->isRunning());
    ASSERT_TRUE(lock.exec("COMMIT"));

    App::instance()->Quit(0);

    // Quit returns only after the run has ended and the waiting file has been imported.
    EXPECT_FALSE(w->taskGUI->isRunning());
    EXPECT_FALSE(ImportNZB::hasWaitingFiles());
    QStringList names;
    for (const FileRow& r : FileRows())
        names << r.filename;
    // a.rar and b.rar are both queued, in that order.
    EXPECT_EQ(names, (QStringList{"a.rar", "b.rar"}));
    // Nothing is left to start a window after the quit.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_TRUE(dialogs().messages.isEmpty()) << dialogs().messages.join(" | ").toStdString();
}

TEST_F(ImportWindow, NamesEqualButForLetterCaseStayApartAcrossImports)
{
    // Two names written as raw UTF-8 bytes. The second import uses the same names in other letter
    // case.
    chosen = write("one.nzb", Nzb(SimpleFile("Movie.rar", 2) + SimpleFile("\xc3\x84rger.rar")));
    w->pbImportFile->click();
    w->pbStart->click();
    finishRun();
    // A later import of the same names in other letter case.
    w = ImportNZB::instance();
    chosen = write("two.nzb", Nzb(SimpleFile("movie.rar", 2) + SimpleFile("\xc3\xa4RGER.RAR")));
    w->pbImportFile->click();
    w->pbStart->click();
    finishRun();

    const std::vector<FileRow> rows = FileRows();
    ASSERT_EQ(rows.size(), 4u);
    QStringList names;
    for (const FileRow& r : rows)
        names << r.filename;
    // The first import's spellings are kept unchanged.
    EXPECT_TRUE(names.contains("Movie.rar")) << names.join(", ").toStdString();
    EXPECT_TRUE(names.contains(QString::fromUtf8("\xc3\x84rger.rar"))) << names.join(", ").toStdString();
    // Every queued name is unique ignoring case; the later files carry the
    // duplicate suffix.
    QSet<QString> folded;
    for (const QString& n : names)
        folded.insert(n.toCaseFolded());
    // Folding case gives four distinct names, so no two queued files share a name ignoring case.
    EXPECT_EQ(folded.size(), 4) << names.join(", ").toStdString();
    const QRegularExpression dupe(QStringLiteral("^(movie\\.rar|\\x{e4}RGER\\.RAR)\\.QV-DUPE\\d{4}$"));
    // Exactly two names are the second import's spellings followed by the duplicate suffix and
    // four digits.
    EXPECT_EQ(names.filter(dupe).size(), 2) << names.join(", ").toStdString();
}
