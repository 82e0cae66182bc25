// The quit: File > Exit, the quit after Repair Database, the close of the
// last window and SIGTERM all close every window through its own close
// steps and end every tool the program started.

#include "app/App.h"
#include "app/Menu.h"
#include "app/Welcome.h"
#include "core/Code.h"
#include "core/NzbMode.h"
#include "db/Database.h"
#include "download/window/Downloader.h"
#include "download/window/Stats.h"
#include "platform/ToolRunner.h"
#include "postprocess/par/Par.h"
#include "queue/Queue.h"
#include "support/AppFixture.h"
#include "support/NntpServer.h"
#include "support/Wait.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

namespace {

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

db::Row settings()
{
    db::Database d;
    d.open(Code::fGlobalDB);
    return d.first("Select * from Settings");
}

// A tool whose window has gone, as a par2 repair goes on after the user
// closes its window; its process id is written where the test can see it.
class LiveTool {
public:
    LiveTool()
    {
        const QString script = testHome() + "/tool.sh";
        QFile f(script);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\necho $$ > \"$1\"\nexec sleep 60\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::remove(pidFile_);
        runner_->execute(script, {pidFile_}, testHome() + "/tool-out.txt");
        waitUntil([this] { return contents(pidFile_).endsWith('\n'); }, 10000);
        pid_ = static_cast<pid_t>(contents(pidFile_).trimmed().toLongLong());
    }
    bool alive() const { return pid_ > 0 && ::kill(pid_, 0) == 0; }

private:
    QString pidFile_ = testHome() + "/tool.pid";
    // Owned by no window; deleted with the test, after the quit was to end
    // its tool.
    std::unique_ptr<platform::ToolRunner> runner_ = std::make_unique<platform::ToolRunner>();
    pid_t pid_ = 0;
};

class Quitting : public ::testing::Test {
protected:
    void SetUp() override
    {
        startApp();
        // A news server on loopback that takes the article requests of a
        // run and never answers them: the run's connection stays open.
        ASSERT_TRUE(server.start());
        server.holdOn = "ARTICLE";
        db::Database d;
        ASSERT_TRUE(d.open(Code::fGlobalDB));
        ASSERT_TRUE(d.exec("INSERT INTO Servers (Name, URL, Port, SSL, SetGroup, Active, Connections) "
                           "VALUES ('news', '127.0.0.1', ?, 'off', 'n', 'y', 1)",
                           {server.port()}));
        ASSERT_TRUE(d.exec("INSERT INTO NZB (Name, ExpectedBytes) VALUES ('n.nzb', 0)"));
        ASSERT_TRUE(d.exec("INSERT INTO NZBFiles (NZBID, Filename, TotalParts, Ext, Parts, Groups, Subject, "
                           "TotalBytes, TheOrder) VALUES (?, 'a.bin', 1, '', '1-100-a1@test', 'alt.test', 'a.bin', "
                           "100, 1)",
                           {d.lastInsertId()}));
        Code::NoServers = false;
        Code::StatsOpen = true;
        Code::FirstRun = false;
        Code::ExitWelcomeMode();
        QApplication::processEvents();
    }

    // Every window open, a run going with its connection open to the
    // server and a tool running; then the quit.
    void expectQuitSteps(const std::function<void()>& quit, bool withRun = true)
    {
        ASSERT_TRUE(Downloader::isOpen() && Queue::isOpen() && Stats::isOpen());
        Downloader::existing()->move(321, 234);
        const QRect placed = Downloader::existing()->geometry();
        if (withRun) {
            Downloader::existing()->pbStart_Action();
            ASSERT_TRUE(Code::Downloading);
            ASSERT_TRUE(waitUntil([this] {
                return server.commands.size() > 0 && server.commands.last().startsWith("ARTICLE");
            })) << "the run never asked for its article";
            ASSERT_EQ(server.openConnections(), 1);
        }
        LiveTool tool;
        ASSERT_TRUE(tool.alive());

        quit();
        QApplication::processEvents();

        EXPECT_TRUE(App::instance()->quitting());
        EXPECT_EQ(visibleWindows(), 0);
        // The Downloader's own close: its place saved, its run ended.
        const db::Row row = settings();
        EXPECT_EQ(row.integer("DownloaderTop"), placed.top());
        EXPECT_EQ(row.integer("DownloaderLeft"), placed.left());
        EXPECT_TRUE(Code::StopFlag);
        EXPECT_FALSE(Code::Downloading);
        EXPECT_FALSE(Code::DownloaderOpen);
        if (withRun) {
            EXPECT_TRUE(waitUntil([this] { return server.openConnections() == 0; }))
                << "the run's connection outlived the quit";
        }
        // Stored before the Stats window's close cleared the flag.
        EXPECT_EQ(row.text("StatsOpen"), "y");
        EXPECT_FALSE(tool.alive());
        EXPECT_EQ(platform::ToolRunner::runningCount(), 0);
    }

    NntpServer server;
};

}  // namespace

TEST_F(Quitting, FileExitClosesEveryWindowThroughItsOwnStepsAndEndsEveryTool)
{
    expectQuitSteps([] { Menu::instance()->action("mExit")->trigger(); });
}

TEST_F(Quitting, TheQuitAfterRepairDatabaseIsTheSame)
{
    // Repair is refused during a run.
    expectQuitSteps([] { App::instance()->mRepairDB_Action(); }, false);
    EXPECT_TRUE(dialogs().messages.contains("All Done. Please restart Quorvane."));
}

TEST_F(Quitting, SigtermEndsTheProgramThroughTheQuitSteps)
{
    App::instance()->installDesktopHooks();
    expectQuitSteps([] {
        ::raise(SIGTERM);
        waitUntil([] { return App::instance()->quitting(); });
    });
    App::instance()->removeDesktopHooks();
}

// The last window closed while a PAR window, closed before it, follows its
// repair: the repair runs to its end and the program then ends by itself,
// through the same quit steps.
TEST(QuittingByClose, ClosingTheLastWindowEndsTheProgramOnceTheWorkItStartedIsOver)
{
    startApp();
    db::Database d;
    d.open(Code::fGlobalDB);
    d.exec("INSERT INTO Servers (Name) VALUES ('news')");
    Code::NoServers = false;
    App::instance()->installDesktopHooks();
    ASSERT_TRUE(Welcome::isOpen());

    // The Welcome window closing to make way for the working windows is
    // not the end.
    Welcome::existing()->bvbNZB->click();
    runEventsFor(300);
    ASSERT_FALSE(App::instance()->quitting());
    ASSERT_TRUE(Downloader::isOpen() && Downloader::existing()->isVisible());

    // A stand-in par2 that repairs until the test lets it finish.
    const QString go = testHome() + "/go";
    const QString pidFile = testHome() + "/par2.pid";
    const QString par2 = testHome() + "/par2";
    QFile script(par2);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\nwhile [ ! -e '" + go.toUtf8()
                 + "' ]; do sleep 0.05; done\necho 'Repair complete.'\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Code::fParApp = par2;
    Code::ParJobRunning = false;
    const QString set = useDownloadsFolder() + "/set.par2";
    QFile(set).open(QIODevice::WriteOnly);

    QPointer<Par> par = Par::newWindow();
    par->fInput = set;
    par->FixPath = 2;
    par->StartProcess();
    ASSERT_TRUE(waitUntil([&] { return contents(pidFile).endsWith('\n'); }));
    const pid_t tool = static_cast<pid_t>(contents(pidFile).trimmed().toLongLong());

    Downloader::existing()->move(321, 234);
    const QRect placed = Downloader::existing()->geometry();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != par.data() && w->isVisible())
            w->close();
    runEventsFor(100);
    EXPECT_FALSE(App::instance()->quitting());  // the PAR window is still open
    par->close();
    ASSERT_TRUE(waitUntil([] { return App::instance()->endingWhenIdle(); }));
    EXPECT_EQ(visibleWindows(), 0);

    // Nothing is ended while the repair goes on.
    runEventsFor(1500);
    EXPECT_FALSE(App::instance()->quitting());
    EXPECT_EQ(::kill(tool, 0), 0) << "the repair was ended with its window";
    ASSERT_FALSE(par.isNull());

    // The repair's end is the program's end.
    QFile(go).open(QIODevice::WriteOnly);
    EXPECT_TRUE(waitUntil([] { return App::instance()->quitting(); }));
    EXPECT_TRUE(par.isNull());
    EXPECT_TRUE(contents(Code::AppDataFolder + "/unPar.txt").contains("Repair complete."));
    EXPECT_EQ(settings().integer("DownloaderLeft"), placed.left());
    EXPECT_EQ(settings().integer("DownloaderTop"), placed.top());
    App::instance()->removeDesktopHooks();
}
