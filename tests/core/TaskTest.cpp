#include "core/Code.h"
#include "core/DebugLog.h"
#include "core/Task.h"
#include "decode/Decoder.h"
#include "support/Recorders.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// Everything a task delivered, with whether it arrived on the main thread.
struct Recorder {
    QStringList events;
    bool allOnMainThread = true;

    void note(const QString& what)
    {
        events << what;
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            allOnMainThread = false;
    }
    void attach(Task& task)
    {
        QObject::connect(&task, &Task::Begin, [this] { note("Begin"); });
        QObject::connect(&task, &Task::UpdateUIEvent, [this](const QVariantMap& m) {
            QStringList parts;
            for (auto it = m.begin(); it != m.end(); ++it)
                parts << it.key() + "=" + it.value().toString();
            note("UpdateUI " + parts.join(","));
        });
        QObject::connect(&task, &Task::Finished, [this] { note("Finished"); });
        QObject::connect(&task, &Task::Killed, [this] { note("Killed"); });
    }
    bool ended() const { return events.contains("Finished") || events.contains("Killed"); }
};

// Turns the debug log on in this test's home.
QString startDebugLog()
{
    Code::AppDataFolder = testHome();
    Code::DebugOn = true;
    Code::StartDebugMode();
    return Code::DebugFile;
}

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

TEST(Task, EventsArriveInOrderOnTheMainThread)
{
    Task task;
    Recorder rec;
    rec.attach(task);
    std::atomic<bool> ranOnWorker{false};
    task.setRunHandler([&] {
        ranOnWorker = QThread::currentThread() != QCoreApplication::instance()->thread();
        task.UpdateUI({{"n", 1}});
        task.UpdateUI(QVariantMap{{"n", 2}});
        task.UpdateUI({{"n", 3}, {"text", "three"}});
    });
    task.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.ended(); }, 20000));
    EXPECT_TRUE(ranOnWorker);
    EXPECT_EQ(rec.events, QStringList({"Begin", "UpdateUI n=1", "UpdateUI n=2", "UpdateUI n=3,text=three",
                                       "Finished"}));
    EXPECT_TRUE(rec.allOnMainThread);
}

TEST(Task, EventsQueuedBeforeTheEndAreDeliveredAfterItExactlyOnce)
{
    Task task;
    Recorder rec;
    rec.attach(task);
    task.setRunHandler([&] {
        for (int i = 0; i < 50; ++i)
            task.UpdateUI({{"i", i}});
    });
    task.Start();
    ASSERT_TRUE(task.wait(5000));
    EXPECT_TRUE(rec.events.isEmpty());  // nothing is raised on the worker
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.ended(); }, 20000));
    QCoreApplication::processEvents();
    ASSERT_EQ(rec.events.size(), 52);
    EXPECT_EQ(rec.events.front(), "Begin");
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(rec.events[i + 1], QString("UpdateUI i=%1").arg(i));
    EXPECT_EQ(rec.events.back(), "Finished");
}

TEST(Task, LaterPairOfTheSameNameWins)
{
    Task task;
    QVariantMap got;
    QObject::connect(&task, &Task::UpdateUIEvent, [&](const QVariantMap& m) { got = m; });
    task.setRunHandler([&] { task.UpdateUI({{"Status", "first"}, {"Count", 7}, {"Status", "second"}}); });
    task.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !got.isEmpty(); }, 20000));
    EXPECT_EQ(got.size(), 2);
    EXPECT_EQ(got.value("Status").toString(), "second");
    EXPECT_EQ(got.value("Count").toInt(), 7);
}

// A worker stops when asked, either by returning or by the kill signal;
// the owner sees Killed and never Finished.
TEST(Task, KilledTaskReportsKilledNotFinished)
{
    for (const bool byCheck : {true, false}) {
        Task task;
        Recorder rec;
        rec.attach(task);
        task.setRunHandler([&] {
            task.UpdateUI({{"step", 1}});
            for (;;) {
                if (byCheck)
                    task.CheckKill();
                else if (task.KillRequested())
                    return;
                QThread::msleep(1);
            }
        });
        task.Start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rec.events.size() >= 2; }, 20000));
        EXPECT_TRUE(task.isRunning());
        task.Kill();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rec.ended(); }, 20000));
        QCoreApplication::processEvents();
        EXPECT_EQ(rec.events, QStringList({"Begin", "UpdateUI step=1", "Killed"})) << "byCheck " << byCheck;
        EXPECT_TRUE(task.wait(5000));
    }
}

TEST(Task, FailingRunEndsWithoutFurtherEventsAndIsLogged)
{
    const QString log = startDebugLog();
    Task task;
    Recorder rec;
    rec.attach(task);
    task.setRunHandler([&] {
        task.UpdateUI({{"a", 1}});
        throw std::runtime_error("boom");
    });
    task.Start();
    ASSERT_TRUE(task.wait(5000));
    QTest::qWait(20);
    EXPECT_EQ(rec.events, QStringList({"Begin", "UpdateUI a=1"}));
    EXPECT_TRUE(readAll(log).contains("Task.Run: Unknown error."));
}

// Deleting a task whose worker still runs stops the worker first, and
// nothing is delivered to the deleted task.
TEST(Task, DeletingARunningTaskStopsItsWorker)
{
    auto* task = new Task;
    std::atomic<bool> inRun{false}, leftRun{false};
    task->setRunHandler([&] {
        inRun = true;
        while (!task->KillRequested())
            QThread::msleep(1);
        task->UpdateUI({{"late", 1}});
        leftRun = true;
    });
    task->Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return inRun.load(); }, 20000));
    delete task;
    EXPECT_TRUE(leftRun);
    QTest::qWait(10);  // the deliveries posted for the dead task are dropped
}

// ---------------------------------------------------------------- Concat

namespace {

// A decoder whose assembly can be held open, or made to fail. Its state
// lives outside it, so a test can watch it after the decoder is gone.
struct Gate {
    std::atomic<bool> release{true};
    std::atomic<bool> entered{false};
    std::atomic<bool> returned{false};
    std::atomic<bool> fail{false};
    std::atomic<bool> onWorker{false};
};

class ScriptedDecoder : public Decoder {
public:
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();

    void Assemble() override
    {
        const std::shared_ptr<Gate> g = gate;
        g->entered = true;
        g->onWorker = QThread::currentThread() != QCoreApplication::instance()->thread();
        for (int i = 0; i < 5000 && !g->release; ++i)
            QThread::msleep(1);
        if (g->fail)
            throw std::runtime_error("assembly blew up");
        g->returned = true;
    }
};

void startConcatFor(Decoder* d)
{
    auto* c = new Concat;
    c->pDecoder = d;
    d->ThreadFlag = false;
    c->Start();
}

}  // namespace

TEST(Concat, AssembleOnWorkerThenDecoderIsFree)
{
    QPointer<ScriptedDecoder> d = new ScriptedDecoder;
    startConcatFor(d);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->ThreadFlag.load(); }, 20000));
    EXPECT_TRUE(d->gate->returned);
    EXPECT_TRUE(d->gate->onWorker);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Concat::IsRunningFor(d); }, 20000));
    delete d.data();
}

// A failure that escapes the assembly is logged, and the decoder is free
// again: it takes its next file instead of standing idle for good.
TEST(Concat, FailureIsLoggedAndFreesTheDecoder)
{
    const QString log = startDebugLog();
    auto* d = new ScriptedDecoder;
    d->gate->fail = true;
    d->Decoding = true;  // the failure came while decoding
    startConcatFor(d);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->gate->entered && !Concat::IsRunningFor(d); }, 20000));
    EXPECT_TRUE(d->ThreadFlag);
    EXPECT_FALSE(d->Decoding);
    EXPECT_TRUE(readAll(log).contains("Concat.Run: Unknown error."));
    delete d;

    // No decoder at all: the same entry, and no crash.
    QFile::remove(log);
    Code::StartDebugMode();
    auto* c = new Concat;
    QPointer<Concat> alive = c;
    c->Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 20000));  // it deletes itself
    EXPECT_TRUE(readAll(log).contains("Concat.Run: Unknown error."));
}

// Closing a decoder window while its assembly runs hides it; it is deleted
// only once the worker has let go of it.
TEST(Concat, ClosedDecoderOutlivesItsWorker)
{
    auto* raw = new ScriptedDecoder;
    QPointer<ScriptedDecoder> d = raw;
    raw->gate->release = false;
    raw->show();
    startConcatFor(raw);
    ASSERT_TRUE(QTest::qWaitFor([&] { return raw->gate->entered.load(); }, 20000));
    raw->close();
    QTest::qWait(20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(d.isNull());
    EXPECT_FALSE(raw->isVisible());
    raw->gate->release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.isNull(); }, 20000));
}

// A decoder deleted outright waits for the assembly running on it.
TEST(Concat, DecoderDeletedOutrightWaitsForItsWorker)
{
    auto* d = new ScriptedDecoder;
    const std::shared_ptr<Gate> gate = d->gate;
    gate->release = false;
    startConcatFor(d);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->entered.load(); }, 20000));
    std::unique_ptr<QThread> releaser(QThread::create([gate] {
        QThread::msleep(30);
        gate->release = true;
    }));
    releaser->start();
    delete d;  // blocks until Assemble has returned
    EXPECT_TRUE(gate->returned);
    releaser->wait();
    QTest::qWait(10);  // the way back finds the decoder gone
}
