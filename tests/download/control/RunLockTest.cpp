// A download run against the other windows: only the end of a run makes
// Start possible again, and the windows locked for the run are unlocked by
// its end.
#include "download/DownloadFixture.h"

#include "check/CheckFiles.h"
#include "postprocess/jobs/ParJob.h"
#include "postprocess/jobs/RarJob.h"
#include "postprocess/move/MoveJob.h"


namespace {

class RunLock : public DownloadTest {
protected:
    void TearDown() override
    {
        if (CheckFiles::isOpen())
            delete CheckFiles::existing();
        for (QWidget* w : {static_cast<QWidget*>(ParJob::existing()), static_cast<QWidget*>(RarJob::existing()),
                           static_cast<QWidget*>(MoveJob::existing())})
            delete w;
        DownloadTest::TearDown();
    }
    static void quickRun(Downloader* d)
    {
        queue()->tFeed->setInterval(20);
        quickPolls(d);
        d->tFeed->setInterval(20);
    }
};

}  // namespace

TEST_F(RunLock, StartCannotBePressedTwiceWhileTheCheckWindowComesAndGoes)
{
    // The server never answers the first article, so the run stays on with
    // its connection in the middle of it.
    NntpServer server;
    server.stallOn = "ARTICLE";
    ASSERT_TRUE(server.start());
    server.addArticle("a1", yencBody("a.rar"));
    server.addArticle("a2", yencBody("a.rar"));
    addServer("A", 1, server);
    addFile(addNzb("n.nzb"), "a.rar", segments(2, "a"));
    Downloader* d = downloader();
    quickRun(d);

    CheckFiles* check = CheckFiles::instance();
    check->LoadTimer->stop();  // the check itself is not what is tested here
    EXPECT_FALSE(d->pbStart->isEnabled());
    check->LogOff(0);  // a check log-off outside a run enables Start
    ASSERT_TRUE(d->pbStart->isEnabled());

    d->pbStart->click();
    ASSERT_TRUE(Code::Downloading);
    ASSERT_TRUE(waitUntil([&] { return server.commands.contains("ARTICLE <a1>"); }));
    const QString stateInRun = d->aServers[0]->State;
    const int connections = server.connections;

    // Neither a log-off of the check nor its closing unlocks Start or Check.
    check->LogOff(0);
    EXPECT_FALSE(d->pbStart->isEnabled());
    EXPECT_FALSE(d->pbCheck->isEnabled());
    check->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(d->pbStart->isEnabled());
    EXPECT_FALSE(d->pbCheck->isEnabled());

    // Start during the run does nothing: stacks, active parts and the live
    // connection stay as they are.
    Code::aActiveParts.add("in-flight");
    Code::eStack.push_front(makePart("waiting", 9, "a.rar"));
    d->pbStart_Action();
    EXPECT_TRUE(Code::aActiveParts.contains("in-flight"));
    EXPECT_EQ(Code::eStack.size(), 1u);
    EXPECT_EQ(d->aServers[0]->State, stateInRun);
    runEventsFor(100);
    EXPECT_EQ(server.connections, connections);
    EXPECT_TRUE(Code::Downloading);
}

TEST_F(RunLock, ARealRunLocksTheOpenJobWindowsAndItsEndUnlocksThem)
{
    NntpServer server;
    ASSERT_TRUE(server.start());
    for (int k = 1; k <= 2; ++k)
        server.addArticle("a" + QString::number(k), yencBody("a.rar"));
    addServer("A", 1, server);
    addFile(addNzb("n.nzb"), "a.rar", segments(2, "a"));
    ParJob* par = ParJob::instance();
    RarJob* rar = RarJob::instance();
    MoveJob* move = MoveJob::instance();
    par->show();
    rar->show();
    move->show();
    // Editing controls of each window, as its lock switches them.
    const std::vector<QWidget*> controls = {par->pbCopyFiles, par->pbDeleteFiles, rar->pbCopyFiles,
                                            rar->pbDeleteFiles,  move->pbMakeNew,  move->pbDeleteFiles};
    for (QWidget* w : controls)
        ASSERT_TRUE(w->isEnabled());

    startDebugLog();
    Downloader* d = downloader();
    quickRun(d);
    d->pbStart->click();
    ASSERT_TRUE(Code::Downloading);
    for (QWidget* w : controls)
        EXPECT_FALSE(w->isEnabled());

    // The run fetches both parts and ends by itself.
    ASSERT_TRUE(waitUntil([&] { return !Code::Downloading; }, 10000))
        << list()->cell(0, 3).toStdString() << " " << d->aServers[0]->State.toStdString() << " "
        << server.commands.join(",").toStdString() << " " << debugLog().toStdString();
    EXPECT_EQ(list()->cell(0, 3), "2");
    EXPECT_TRUE(d->pbStart->isEnabled());
    for (QWidget* w : controls)
        EXPECT_TRUE(w->isEnabled());
}

TEST_F(RunLock, ClosingTheQueueWindowKeepsTheRunFedAndCounted)
{
    NntpServer server;
    ASSERT_TRUE(server.start());
    for (const char* file : {"a", "b"})
        for (int k = 1; k <= 2; ++k)
            server.addArticle(file + QString::number(k), yencBody(QString::fromLatin1(file) + ".rar"));
    addServer("A", 2, server);
    addFile(addNzb("n.nzb"), "a.rar", segments(2, "a"));
    addFile(addNzb("n.nzb"), "b.rar", segments(2, "b"));
    Downloader* d = downloader();
    quickRun(d);
    d->pbStart->click();
    ASSERT_TRUE(Code::Downloading);
    // Closed before the feeder's first tick.
    queue()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_TRUE(waitUntil([&] { return !Code::Downloading; }, 10000)) << d->stState[0]->text().toStdString();
    for (const char* name : {"a.rar-p00001.txt", "a.rar-p00002.txt", "b.rar-p00001.txt", "b.rar-p00002.txt"})
        EXPECT_TRUE(QFile::exists(partPath(name))) << name;
    EXPECT_TRUE(Code::AllFilesDone);
    EXPECT_TRUE(d->pbStart->isEnabled());

    // Opened again, the queue shows what the run did.
    Queue* q = Queue::instance();
    q->show();
    ASSERT_EQ(list()->rowCount(), 2);
    EXPECT_EQ(list()->cell(0, 3), "2");
    EXPECT_EQ(list()->cell(1, 3), "2");
    EXPECT_EQ(q->Bar1->value(), 4);
}
