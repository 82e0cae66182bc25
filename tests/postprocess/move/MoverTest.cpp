#include "MoveFixtures.h"

#include "platform/FileMove.h"

#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <thread>

using namespace movefix;

namespace {

class MoverRun : public MoveFixture {
protected:
    void TearDown() override
    {
        MoveFixture::TearDown();
        platform::FileMove::setRenameHook(nullptr);
    }
    // Opens the manager on one waiting job whose files are all present; the
    // opening starts it in one Mover.
    Mover* startJob(const QStringList& files, const QString& target)
    {
        for (const QString& f : files)
            put(f, f.toUtf8());
        jobID = addJob("job", "Waiting", target, files);
        MoveJob::instance();
        const QList<Mover*> m = movers();
        EXPECT_EQ(m.size(), 1);
        return m.value(0);
    }
    qint64 jobID = 0;
};

}  // namespace

// The second of three files cannot move (its name is taken in the job
// folder): it stays where it was, the others move, the job ends "Problem",
// and the manager shows that on the job's row, now the selected one.
TEST_F(MoverRun, AFailedFileMakesTheJobAProblemAndTheRestStillMove)
{
    const QString target = folder("target");
    QFile mine(target + "/b.r00");
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("the user's own");
    mine.close();
    addJob("another", "Done", target);
    Mover* m = startJob({"a.rar", "b.r00", "c.r01"}, target);
    ASSERT_TRUE(m);
    finish(m);

    EXPECT_EQ(column(m->List, 1), QStringList({"Moved", "Error " + QString::number(EEXIST), "Moved"}));
    EXPECT_TRUE(m->List->isEnabled());
    EXPECT_EQ(read(target + "/a.rar"), "a.rar");
    EXPECT_EQ(read(target + "/c.r01"), "c.r01");
    EXPECT_EQ(read(target + "/b.r00"), "the user's own");
    EXPECT_EQ(read(downloads + "/b.r00"), "b.r00");
    EXPECT_FALSE(QFileInfo::exists(downloads + "/a.rar"));
    EXPECT_EQ(stateOf(jobID), "Problem");
    EXPECT_EQ(listState(jobID), "Problem");
    MoveJob* w = MoveJob::existing();
    EXPECT_EQ(selectedRows(w->JobList), QList<int>{1});
    EXPECT_EQ(column(w->FilesList, 0), QStringList({"a.rar", "b.r00", "c.r01"}));
    EXPECT_TRUE(m->isVisible());  // the window stays until the user closes it
}

// Within one file system and across one (copied, then removed); a file
// gone before its turn shows "Moved" and does not spoil the job.
TEST_F(MoverRun, MovesWithinAndAcrossFileSystems)
{
    for (bool across : {false, true}) {
        SCOPED_TRACE(across ? "across" : "within");
        std::atomic<int> renames{0};
        if (across)
            platform::FileMove::setRenameHook([&](const QString&, const QString&) {
                ++renames;
                return EXDEV;
            });
        const QString target = folder(across ? "far" : "near");
        Mover* m = startJob({"x1.bin", "x2.bin", "x3.bin"}, target);
        ASSERT_TRUE(m);
        QFile::remove(downloads + "/x2.bin");
        finish(m);
        EXPECT_EQ(column(m->List, 1), QStringList({"Moved", "Moved", "Moved"}));
        EXPECT_EQ(read(target + "/x1.bin"), "x1.bin");
        EXPECT_EQ(read(target + "/x3.bin"), "x3.bin");
        EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden).size(), 2);
        EXPECT_FALSE(QFileInfo::exists(downloads + "/x1.bin"));
        EXPECT_EQ(stateOf(jobID), "Done");
        EXPECT_EQ(listState(jobID), "Done");
        EXPECT_EQ(renames, across ? 2 : 0);
        m->close();
        MoveJob::existing()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::FileMove::setRenameHook(nullptr);
    }
}

// The row shows "Moved" for a code whose digits hold 1303, and "Error "
// with the code for any other failure.
TEST_F(MoverRun, ErrorCodesAsTheRowsShowThem)
{
    platform::FileMove::setRenameHook([](const QString& from, const QString& to) {
        if (from.endsWith("odd.bin"))
            return -1303;
        if (from.endsWith("denied.bin"))
            return EACCES;
        return QFile::rename(from, to) ? 0 : EIO;
    });
    const QString target = folder("target");
    Mover* m = startJob({"fine.bin", "odd.bin", "denied.bin"}, target);
    ASSERT_TRUE(m);
    finish(m);
    EXPECT_EQ(column(m->List, 1), QStringList({"Moved", "Moved", "Error " + QString::number(EACCES)}));
    EXPECT_EQ(stateOf(jobID), "Problem");

    // Only the code decides: a job whose one failure reads 1303 ends "Done".
    platform::FileMove::setRenameHook([](const QString&, const QString&) { return 1303; });
    put("solo.bin");
    const qint64 solo = addJob("solo", "Waiting", target, {"solo.bin"});
    MoveJob::existing()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    MoveJob::instance();  // the job list is read when the manager opens
    Mover* s = movers().value(1);
    ASSERT_TRUE(s);
    finish(s);
    EXPECT_EQ(column(s->List, 1), QStringList{"Moved"});
    EXPECT_EQ(stateOf(solo), "Done");
}

// The manager closed during the run stays closed; the table gets the
// state, and the next opening shows it.
TEST_F(MoverRun, ManagerClosedDuringTheRun)
{
    const QString target = folder("target");
    Mover* m = startJob({"f.bin"}, target);
    ASSERT_TRUE(m);
    MoveJob::existing()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    finish(m);
    EXPECT_FALSE(MoveJob::isOpen());
    EXPECT_EQ(stateOf(jobID), "Done");
    MoveJob::instance();
    EXPECT_EQ(listState(jobID), "Done");
    EXPECT_EQ(movers().size(), 1);  // a finished job is not started again
}

// A Mover closed while its worker runs goes out of sight at once and is
// deleted only after the worker has ended; the job still completes.
TEST_F(MoverRun, ClosedWindowOutlivesItsWorker)
{
    std::atomic<bool> entered{false}, release{false};
    platform::FileMove::setRenameHook([&](const QString& from, const QString& to) {
        entered = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return QFile::rename(from, to) ? 0 : EIO;
    });
    const QString target = folder("target");
    QPointer<Mover> m = startJob({"slow.bin"}, target);
    ASSERT_TRUE(m);
    m->tStart_Action();
    ASSERT_TRUE(QTest::qWaitFor([&] { return entered.load(); }, 20000));
    m->close();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->isVisible());
    MoveThread* t = m->worker();
    release = true;
    ASSERT_TRUE(t->wait(5000));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return m.isNull();
    }, 5000));
    EXPECT_EQ(stateOf(jobID), "Done");
    EXPECT_EQ(listState(jobID), "Done");
    EXPECT_EQ(read(target + "/slow.bin"), "slow.bin");
}

// A Mover closed before its run began starts the run rather than leave
// its job "Running" with nothing moving.
TEST_F(MoverRun, ClosedBeforeTheStartStillRuns)
{
    const QString target = folder("target");
    QPointer<Mover> m = startJob({"early.bin"}, target);
    ASSERT_TRUE(m);
    m->close();
    ASSERT_TRUE(m && m->worker());
    ASSERT_TRUE(m->worker()->wait(5000));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return m.isNull();
    }, 5000));
    EXPECT_EQ(stateOf(jobID), "Done");
    EXPECT_EQ(read(target + "/early.bin"), "early.bin");
}

// A worker that cannot reach the database still moves the files; the
// message appears on the main thread and the table keeps "Running".
TEST_F(MoverRun, UnreachableDatabaseStillMoves)
{
    const QString target = folder("target");
    Mover* m = startJob({"d.bin"}, target);
    ASSERT_TRUE(m);
    const QString saved = Code::fGlobalDB;
    Code::fGlobalDB = testHome() + "/no-such-folder/none.sqlite";
    dialogs().clear();
    finish(m);
    Code::fGlobalDB = saved;
    EXPECT_EQ(dialogs().messages, QStringList{"Can't open Quorvane-64.sqlite database file."});
    EXPECT_EQ(column(m->List, 1), QStringList{"Moved"});
    EXPECT_EQ(read(target + "/d.bin"), "d.bin");
    EXPECT_EQ(stateOf(jobID), "Running");
    EXPECT_EQ(listState(jobID), "Done");
}

// Quitting during a run stops it between files or inside a copy: the file
// in work stays whole where it was, nothing stands half-written in the job
// folder, and the job stays "Running" for the next start to reset.
TEST_F(MoverRun, QuittingStopsTheRunWithoutHalfMovedFiles)
{
    std::atomic<bool> entered{false};
    Mover* m = nullptr;
    platform::FileMove::setRenameHook([&](const QString&, const QString&) {
        entered = true;
        while (!m->worker()->stop)  // until the quit has raised the stop
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return EXDEV;  // then a copy, which sees the stop
    });
    const QString target = folder("target");
    m = startJob({"q1.bin", "q2.bin"}, target);
    ASSERT_TRUE(m);
    m->tStart_Action();
    ASSERT_TRUE(QTest::qWaitFor([&] { return entered.load(); }, 20000));
    ASSERT_TRUE(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
    EXPECT_FALSE(m->running());
    EXPECT_EQ(read(downloads + "/q1.bin"), "q1.bin");
    EXPECT_EQ(read(downloads + "/q2.bin"), "q2.bin");
    EXPECT_TRUE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(stateOf(jobID), "Running");
    EXPECT_EQ(listState(jobID), "Running");
}
