/*
 * Checks how start-up loads the stored Settings row into Code's globals and how it resets job
 * tables. SetUp starts the program and then opens its own connection to the database that start-up
 * made. Each test changes rows through that connection and then calls reload(), which clears the
 * program's state and starts it again so the loader reads the changed rows. The connection stays
 * open across each reload.
 */
#include "app/App.h"
#include "core/Code.h"
#include "db/Database.h"
#include "support/AppFixture.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

class SettingsLoader : public ::testing::Test {
protected:
    void SetUp() override
    {
        startApp();
        // Opened only after startApp, because start-up creates the database file at the path
        // Code::fGlobalDB holds.
        ASSERT_TRUE(conn.open(Code::fGlobalDB));
    }
    void reload()
    {
        // Clears the globals first so the second start loads them from the database alone. The
        // file stays, so FirstRun is false after any reload.
        resetAppState();
        startApp();
    }
    db::Database conn;
};

}  // namespace

TEST_F(SettingsLoader, FirstRunTakesTheSeedValues)
{
    EXPECT_TRUE(Code::FirstRun);
    EXPECT_FALSE(Code::StatsOpen);
    EXPECT_TRUE(Code::ShowFolderTotals);
    EXPECT_FALSE(Code::DebugOn);
    EXPECT_EQ(Code::DeleteWhenDone, "off");
    EXPECT_EQ(Code::ServerErrorLimit, 5);
    EXPECT_EQ(Code::ServerErrorMinutes, 5);
    EXPECT_EQ(Code::PelidornMessageID, 0);
    // The message URL must end in the program's long version and then the build number stored in
    // Settings.
    const QString build = conn.first("Select BuildNumber from Settings").text("BuildNumber");
    EXPECT_TRUE(Code::MessageFileURL.endsWith("/generic_message.txt?source=QuorvaneOSX64-v" + App::longVersion()
                                              + "." + build))
        << Code::MessageFileURL.toStdString();
}

TEST_F(SettingsLoader, RunningJobsWaitAgainAndOthersStay)
{
    for (const char* t : {"ParJob", "RarJob", "MoveJob"}) {
        // Each table gets a Running row 'a' and a Problem row 'b'. Only 'a' may change to Waiting.
        conn.exec(QStringLiteral("INSERT INTO %1 (Name, State) VALUES ('a', 'Running')").arg(t));
        conn.exec(QStringLiteral("INSERT INTO %1 (Name, State) VALUES ('b', 'Problem')").arg(t));
    }
    reload();
    for (const char* t : {"ParJob", "RarJob", "MoveJob"}) {
        EXPECT_EQ(conn.first(QStringLiteral("Select State from %1 where Name='a'").arg(t)).text("State"), "Waiting");
        EXPECT_EQ(conn.first(QStringLiteral("Select State from %1 where Name='b'").arg(t)).text("State"), "Problem");
    }
}

TEST_F(SettingsLoader, StoredFolders)
{
    const QString elsewhere = testHome() + "/elsewhere/parts";
    // An empty or relative stored path falls back to appFolder()/Parts and the row is cleared. An
    // absolute path is used as it is, created as a folder and kept. No case may raise a dialog.
    const struct {
        QString stored;
        QString folder;   // what Code::fParts.get() becomes
        QString kept;     // what the row holds afterwards
    } cases[] = {
        {"", appFolder() + "/Parts", ""},
        {"relative/parts", appFolder() + "/Parts", ""},
        {elsewhere, elsewhere, elsewhere},
    };
    for (const auto& c : cases) {
        conn.exec("Update Settings Set PartsPath=?", {c.stored});
        reload();
        EXPECT_EQ(Code::fParts.get(), c.folder) << c.stored.toStdString();
        EXPECT_TRUE(QFileInfo(c.folder).isDir());
        EXPECT_EQ(conn.first("Select PartsPath from Settings").text("PartsPath"), c.kept);
        EXPECT_TRUE(dialogs().messages.isEmpty());
    }
}

TEST_F(SettingsLoader, FlagsReadIgnoringCase)
{
    const struct {
        const char* stats;
        const char* totals;
        bool statsOpen, showTotals;
    } cases[] = {{"Y", "n", true, false}, {"n", "Y", false, true}, {"", "", false, false}, {"yes", "y", false, true}};
    for (const auto& c : cases) {
        // DebugOn and DeleteWhenDone are set the same way in every round. Only StatsOpen and
        // Future1 vary, and they are read case-insensitively. "Y" and "y" read as true, while "n",
        // "" and "yes" read as false.
        conn.exec("Update Settings Set StatsOpen=?, Future1=?, DebugOn=1, DeleteWhenDone='trash'",
                  {c.stats, c.totals});
        reload();
        EXPECT_EQ(Code::StatsOpen.load(), c.statsOpen) << c.stats;
        EXPECT_EQ(Code::ShowFolderTotals, c.showTotals) << c.totals;
        EXPECT_TRUE(Code::DebugOn);
        EXPECT_EQ(Code::DeleteWhenDone, "trash");
        EXPECT_FALSE(Code::FirstRun);
    }
}
