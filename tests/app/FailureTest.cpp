// Failures that must not end the program unseen: a document dropped with
// the database gone, a menu command that fails, a start-up that fails.

#include "app/App.h"
#include "app/Menu.h"
#include "app/Welcome.h"
#include "core/Code.h"
#include "db/Database.h"
#include "platform/Window.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const char* kCantOpen = "Can't open Quorvane-64.sqlite database file.";

// Ends a child process of a death test: its own home goes first, since
// nothing else will remove it.
[[noreturn]] void endChild(bool ok)
{
    QDir(testHome()).removeRecursively();
    ::_exit(ok ? 0 : 3);
}

void removeDatabase()
{
    for (const char* end : {"", "-wal", "-shm"})
        QFile::remove(Code::fGlobalDB + QLatin1String(end));
}

// In a child process: a failure that crosses the event loop kills the
// child, and the parent sees a crash instead of losing the whole suite.
void dropAnNzbWithTheDatabaseGone()
{
    startApp();
    {
        db::Database d;
        d.open(Code::fGlobalDB);
        d.exec("INSERT INTO Servers (Name) VALUES ('news')");
    }
    Code::NoServers = false;
    removeDatabase();
    dialogs().clear();
    const QString nzb = testHome() + "/List.nzb";
    QFile f(nzb);
    f.open(QIODevice::WriteOnly);
    f.write("<nzb/>");
    f.close();
    // As a drop arrives: from the event loop.
    QMetaObject::invokeMethod(
        qApp, [nzb] { platform::Window::routeDocument(nzb); }, Qt::QueuedConnection);
    QApplication::processEvents();
    QApplication::processEvents();
    endChild(dialogs().messages.contains(kCantOpen));
}

void chooseACommandThatFails()
{
    startApp();
    Menu::instance()->addHandler("mAbout", [] { throw std::runtime_error("broken"); });
    QMetaObject::invokeMethod(
        qApp, [] { Menu::instance()->action("mAbout")->trigger(); }, Qt::QueuedConnection);
    QApplication::processEvents();
    endChild(true);
}

}  // namespace

TEST(Failures, DroppingAnNzbWithTheDatabaseGoneShowsTheMessageAndGoesOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(dropAnNzbWithTheDatabaseGone(), ::testing::ExitedWithCode(0), "");
}

TEST(Failures, AMenuCommandThatFailsEndsOnlyItself)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(chooseACommandThatFails(), ::testing::ExitedWithCode(0), "");
}

TEST(Failures, AStartThatCannotOpenItsDatabaseSaysSoAndFails)
{
    // The file opens for the first look and is gone by initialisation.
    startApp();
    ASSERT_FALSE(App::instance()->startFailed());
    resetAppState();
    dialogs().clear();
    removeDatabase();
    App::instance()->Init();
    EXPECT_EQ(dialogs().messages, QStringList{kCantOpen});
    EXPECT_FALSE(Welcome::isOpen());
    EXPECT_TRUE(App::instance()->startFailed());  // the program ends with status 1
}
