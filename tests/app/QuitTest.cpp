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
#include "queue/Queue.h"
#include "support/AppFixture.h"
#include "support/Wait.h"

#include <QApplication>
#include <QFile>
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

int visibleWindows()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isWindow() && w->isVisible())
            ++n;
    return n;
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
        ASSERT_TRUE(addIdleServer());
        Code::NoServers = false;
        Code::StatsOpen = true;
        Code::ExitWelcomeMode();
        QApplication::processEvents();
    }

    // Every window open, a run going and a tool running; then the quit.
    void expectQuitSteps(const std::function<void()>& quit)
    {
        ASSERT_TRUE(Downloader::isOpen() && Queue::isOpen() && Stats::isOpen());
        Downloader::existing()->move(321, 234);
        const QRect placed = Downloader::existing()->geometry();
        Code::Downloading = true;
        Code::StopFlag = false;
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
        // Stored before the Stats window's close cleared the flag.
        EXPECT_EQ(row.text("StatsOpen"), "y");
        EXPECT_FALSE(tool.alive());
        EXPECT_EQ(platform::ToolRunner::runningCount(), 0);
    }
};

}  // namespace

TEST_F(Quitting, FileExitClosesEveryWindowThroughItsOwnStepsAndEndsEveryTool)
{
    expectQuitSteps([] { Menu::instance()->action("mExit")->trigger(); });
}

TEST_F(Quitting, TheQuitAfterRepairDatabaseIsTheSame)
{
    expectQuitSteps([] {
        Code::Downloading = false;  // repair is refused during a run
        App::instance()->mRepairDB_Action();
    });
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

TEST(QuittingByClose, ClosingTheLastWindowEndsTheProgramThroughTheQuitSteps)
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

    LiveTool tool;
    ASSERT_TRUE(tool.alive());
    Downloader::existing()->move(321, 234);
    const QRect placed = Downloader::existing()->geometry();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != Downloader::existing() && w->isVisible())
            w->close();
    runEventsFor(100);
    EXPECT_FALSE(App::instance()->quitting());  // the Downloader is still open
    Downloader::existing()->close();
    EXPECT_TRUE(waitUntil([] { return App::instance()->quitting(); }));
    EXPECT_EQ(settings().integer("DownloaderLeft"), placed.left());
    EXPECT_FALSE(tool.alive());
    App::instance()->removeDesktopHooks();
}
