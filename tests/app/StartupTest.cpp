/*
 * Runs the program's start from an empty test home. It checks that the first run builds the
 * folder, database and subfolders, and that a second run reuses them without reseeding. Other
 * tests cover a missing Settings row, a file that is not a database, a folder that cannot be made,
 * and a half-built ".new" file. Quitting stores whether Stats was open, and start-up removes
 * exactly two old cache files. Dialog texts are captured by dialogs() and compared whole.
 */
#include "app/App.h"
#include "app/Welcome.h"
#include "core/Code.h"
#include "db/Database.h"
#include "download/window/Stats.h"
#include "support/AppFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// The exact text expected when the database opens but has no Settings row.
const char* kDamaged =
    "Database file damaged. Remove Quorvane-64.sqlite from the Quorvan-64 folder, then restart Quorvane-64.";

// Opens a new connection to whatever path Code::fGlobalDB holds at the time of the call.
db::Database openDb()
{
    db::Database d;
    d.open(Code::fGlobalDB);
    return d;
}

}  // namespace

TEST(Startup, FirstStartCreatesEverythingAndTheSecondReusesIt)
{
    const QString path = startApp();
    EXPECT_EQ(path, appFolder() + "/Quorvane-64.sqlite");
    EXPECT_TRUE(dialogs().messages.isEmpty()) << dialogs().messages.join("|").toStdString();
    EXPECT_FALSE(App::instance()->startFailed());
    // In QFileDevice::Permissions, 0x0077 covers every group and other bit. A result of zero means
    // only the owner has any access to the folder or the database.
    EXPECT_EQ(QFileInfo(appFolder()).permissions() & 0x0077, 0);
    EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, 0);
    // The database is built under a ".new" name. A good start must leave no such file behind.
    EXPECT_FALSE(QFile::exists(path + ".new"));
    EXPECT_TRUE(QFileInfo(appFolder() + "/Parts").isDir());
    EXPECT_TRUE(QFileInfo(appFolder() + "/Downloads").isDir());
    EXPECT_EQ(Code::fParts.get(), appFolder() + "/Parts");
    EXPECT_TRUE(Code::FirstRun);
    EXPECT_TRUE(Code::NoServers);
    EXPECT_EQ(Code::MaxFileLength, 240);
    EXPECT_EQ(Code::CRLF, "\r\n");
    // The first run opens the thanks page exactly once.
    EXPECT_EQ(desktop().urls, QStringList{Code::ThanksPage});
    ASSERT_TRUE(Welcome::isOpen());
    Welcome* w = Welcome::existing();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->findChildren<QPushButton*>().size(), 4);
    {
        // The inner scope ends this connection before the restart. The added server row is what
        // makes NoServers false on the next start.
        db::Database d = openDb();
        d.exec("INSERT INTO Servers (Name) VALUES ('news')");
    }
    // The build number is kept so the test can show that the second start does not rewrite it.
    const QString stamp = openDb().first("Select BuildNumber from Settings").text("BuildNumber");

    // Starts again on the same files, so this start is no longer a first run.
    resetAppState();
    startApp();
    EXPECT_TRUE(dialogs().messages.isEmpty());
    EXPECT_FALSE(Code::FirstRun);
    EXPECT_FALSE(Code::NoServers);
    EXPECT_TRUE(desktop().urls.isEmpty());
    EXPECT_EQ(openDb().first("Select BuildNumber from Settings").text("BuildNumber"), stamp);
    EXPECT_TRUE(Welcome::isOpen());
}

TEST(Startup, ADatabaseWithoutSettingsRowSaysDamagedAndStillWelcomes)
{
    startApp();
    // Removes the only Settings row while keeping every table.
    openDb().exec("DELETE FROM Settings");
    resetAppState();
    startApp();
    EXPECT_EQ(dialogs().messages, QStringList{kDamaged});
    EXPECT_TRUE(Welcome::isOpen());
    // After the damaged message no parts folder is set, yet the Welcome window still opens.
    EXPECT_TRUE(Code::fParts.isEmpty());
}

TEST(Startup, AFileThatIsNotADatabaseIsRefused)
{
    QDir().mkpath(appFolder());
    QFile f(appFolder() + "/Quorvane-64.sqlite");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Writes a non-empty plain-text file, so the file exists but cannot be read as a database.
    f.write("This is a text file, not a database.\n" + QByteArray(2000, 'z'));
    f.close();
    startApp();
    EXPECT_EQ(dialogs().messages, QStringList{"Can't open the Quorvane-64.sqlite database file."});
    EXPECT_TRUE(App::instance()->startFailed());
    EXPECT_FALSE(Welcome::isOpen());
}

TEST(Startup, AFolderThatCannotBeMadeGivesTheCreateMessage)
{
    // A plain file where the folder should be: nothing can be made inside.
    QDir().mkpath(testHome() + "/.local/share");
    // Creates an empty file at the folder's own path, so the folder cannot be made.
    QFile f(appFolder());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    startApp();
    EXPECT_EQ(dialogs().messages, QStringList{"Can't create Quorvane-64.sqlite database file."});
    EXPECT_TRUE(App::instance()->startFailed());
    EXPECT_FALSE(Welcome::isOpen());
}

TEST(Startup, ALeftoverHalfBuiltDatabaseIsNotTakenForAGoodOne)
{
    // What a creation cut short leaves: only the file beside the real one.
    QDir().mkpath(appFolder());
    {
        db::Database half;
        // The half-built file holds only an empty FileTypes table. Start-up must discard it, build
        // a fresh database with 31 file types and remove the ".new" file.
        ASSERT_TRUE(half.open(appFolder() + "/Quorvane-64.sqlite.new", true, false));
        half.exec("CREATE TABLE FileTypes (ID integer, PRIMARY KEY(ID))");
    }
    startApp();
    EXPECT_TRUE(dialogs().messages.isEmpty());
    EXPECT_TRUE(Code::FirstRun);
    EXPECT_EQ(openDb().first("Select count(*) as n from FileTypes").integer("n"), 31);
    EXPECT_FALSE(QFile::exists(appFolder() + "/Quorvane-64.sqlite.new"));
}

TEST(Startup, QuitStoresWhetherStatsWasOpen)
{
    startApp();
    for (bool open : {true, false, true}) {
        Code::StatsOpen = open;
        // A false return lets the quit go on. Each quit stores "y" or "n" to match StatsOpen.
        EXPECT_FALSE(App::instance()->Event_CancelClose());
        EXPECT_EQ(openDb().first("Select StatsOpen from Settings").text("StatsOpen"), open ? "y" : "n");
    }
    // With the database gone the quit still goes on and stores nothing.
    const QString saved = Code::fGlobalDB;
    // Points at a file in a folder that does not exist.
    Code::fGlobalDB = testHome() + "/gone/none.sqlite";
    EXPECT_FALSE(App::instance()->Event_CancelClose());
    Code::fGlobalDB = saved;
}

TEST(Startup, TheStartRemovesTheFilesOfTheOldCacheOfPartFileHeadsAndNothingElse)
{
    QDir().mkpath(appFolder());
    // Only these two exact names may be removed. A ".bak" copy, a lowercase name and an unrelated
    // file must survive.
    const QStringList old{"PartFileHeads.dat", "PartFileHeads.dat.synced"};
    const QStringList others{"PartFileHeads.dat.bak", "partfileheads.dat", "FileNameProblems.txt"};
    for (const QString& name : old + others) {
        QFile f(appFolder() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    startApp();
    EXPECT_FALSE(App::instance()->startFailed());
    for (const QString& name : old)
        EXPECT_FALSE(QFileInfo::exists(appFolder() + "/" + name)) << name.toStdString();
    for (const QString& name : others)
        EXPECT_TRUE(QFileInfo::exists(appFolder() + "/" + name)) << name.toStdString();
}
