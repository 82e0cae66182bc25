/*
 * Checks the database a fresh start creates against the exact schema and seed rows: table order,
 * create statements, column counts, indexes, column defaults and seeded values. The fixture starts
 * the app and then opens Code::fGlobalDB, so each test reads the file as that start left it. The
 * last test checks Schema::buildStamp on its own, without the fixture.
 */
#include "app/Schema.h"
#include "core/Code.h"
#include "db/Database.h"
#include "support/AppFixture.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

class NewDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        startApp();
        ASSERT_TRUE(conn.open(Code::fGlobalDB));
    }
    QString createStatement(const QString& name)
    {
        // SQLite keeps each CREATE statement's text in sqlite_master, so comparing strings checks
        // the statement word for word, spacing included.
        return conn.first("Select sql from sqlite_master where name=?", {name}).text("sql");
    }
    db::Database conn;
};

}  // namespace

TEST_F(NewDatabase, HasTheTablesAndIndexesAsWritten)
{
    // In a new file, rowid follows the order the schema entries were added, so this list also
    // checks the order the tables were created in.
    const db::Rows tables = conn.query("Select name from sqlite_master where type='table' order by rowid");
    QStringList names;
    for (const auto& r : tables)
        names << r.text("name");
    EXPECT_EQ(names, (QStringList{"FileTypes", "Servers", "Settings", "NZB", "NZBFiles", "Hold", "Unknown",
                                  "Decoders", "Settings_Par", "Settings_Rar", "Settings_ParJob", "ParJob",
                                  "ParJobFiles", "Settings_RarJob", "RarJob", "RarJobFiles", "Settings_MoveJob",
                                  "MoveJob", "MoveJobFiles", "PAR2", "PAR2Files"}));
    EXPECT_EQ(createStatement("Unknown"), "CREATE TABLE Unknown (Counter integer, ID integer, PRIMARY KEY(ID))");
    EXPECT_EQ(createStatement("Servers"),
              "CREATE TABLE Servers (Name varchar, URL varchar, Username varchar, Password varchar, ID integer, "
              "Connections integer DEFAULT '1', Active varchar DEFAULT 'y', Port integer DEFAULT '119', "
              "SetGroup varchar DEFAULT 'y', SSL varchar DEFAULT 'off', PRIMARY KEY(ID))");
    EXPECT_EQ(createStatement("Settings_Rar"),
              "CREATE TABLE Settings_Rar (ID integer, Top integer, Left integer, Height integer, Width integer, "
              "Future1 varchar, Future2 varchar, Future3 varchar, Future4 varchar, Future5 varchar, PRIMARY KEY(ID))");
    EXPECT_EQ(createStatement("RarJobFiles"),
              "CREATE TABLE RarJobFiles (ID integer, RarJobID integer, Name varchar, NZBFilesID integer, "
              "Future1 varchar, Future2 varchar, Future3 varchar, Future4 varchar, Future5 varchar, PRIMARY KEY(ID))");

    // These tables are checked only by their number of columns, not by their full create text.
    const struct {
        const char* table;
        int columns;
    } counts[] = {{"FileTypes", 5}, {"Settings", 46}, {"NZB", 4},         {"NZBFiles", 12},
                  {"Hold", 10},     {"Decoders", 6},  {"Settings_Par", 11}, {"Settings_ParJob", 12},
                  {"ParJob", 9},    {"MoveJob", 9},   {"PAR2", 4},         {"PAR2Files", 5}};
    for (const auto& c : counts)
        EXPECT_EQ(conn.query(QStringLiteral("PRAGMA table_info(%1)").arg(c.table)).size(), size_t(c.columns))
            << c.table;

    EXPECT_EQ(createStatement("NZBFilesIndex"), "CREATE INDEX NZBFilesIndex ON NZBFiles (NZBID)");
    EXPECT_EQ(createStatement("NZBFilesFilename"), "CREATE INDEX NZBFilesFilename ON NZBFiles (Filename)");
    EXPECT_EQ(createStatement("PAR2FilesIndex"), "CREATE INDEX PAR2FilesIndex ON PAR2Files (PAR2ID)");
}

TEST_F(NewDatabase, DefaultsApplyToRowsThatLeaveThemOut)
{
    // Only four columns are named, so every other column takes its DEFAULT, and the integer
    // primary key ID is assigned by SQLite.
    ASSERT_TRUE(conn.exec("INSERT INTO Servers (Name, URL, Username, Password) VALUES ('a','b','c','d')"));
    const db::Row s = conn.first("Select * from Servers");
    EXPECT_EQ(s.integer("Connections"), 1);
    EXPECT_EQ(s.text("Active"), "y");
    EXPECT_EQ(s.integer("Port"), 119);
    EXPECT_EQ(s.text("SetGroup"), "y");
    EXPECT_EQ(s.text("SSL"), "off");
    // The Settings row comes from the seed, so this checks that a column default also filled the
    // seeded row.
    EXPECT_EQ(conn.first("Select DeleteWhenDone from Settings").text("DeleteWhenDone"), "off");
}

TEST_F(NewDatabase, HoldsTheThirtyNineSeedRows)
{
    int total = 0;
    for (const char* t : {"Unknown", "Decoders", "FileTypes", "Settings_Par", "Settings_Rar", "Settings_ParJob",
                          "Settings_RarJob", "Settings_MoveJob", "Settings"})
        total += int(conn.first(QStringLiteral("Select count(*) as n from %1").arg(t)).integer("n"));
    // FileTypes supplies 31 of the 39 rows; the other eight are spread over the remaining eight
    // tables.
    EXPECT_EQ(total, 39);

    EXPECT_EQ(conn.first("Select Counter from Unknown").integer("Counter"), 0);
    const db::Row d = conn.first("Select * from Decoders");
    EXPECT_EQ(d.integer("ID"), 1);
    // Under the queue window, clear of it and of the download window.
    EXPECT_EQ(d.integer("Left"), 5);
    EXPECT_EQ(d.integer("Top"), 581);
    EXPECT_EQ(d.integer("Width"), 356);
    EXPECT_EQ(d.integer("Height"), 75);

    const db::Rows types = conn.query("Select * from FileTypes order by ID");
    ASSERT_EQ(types.size(), 31u);
    // Seeded text is matched character by character, punctuation included.
    EXPECT_EQ(types[12].text("Name"), "MPEG)");
    EXPECT_EQ(types[15].text("Ext"), "p**");
    EXPECT_EQ(types[22].text("Ext"), "s**");
    EXPECT_EQ(types[30].integer("ID"), 31);
    // These columns were left out when the first file type was seeded, so they are NULL rather
    // than empty text.
    EXPECT_TRUE(types[0].value("Note").isNull());
    EXPECT_TRUE(types[0].value("Show").isNull());

    EXPECT_EQ(conn.first("Select Cols from Settings_ParJob").text("Cols"), "460, 90");
    EXPECT_EQ(conn.first("Select Cols from Settings_RarJob").text("Cols"), "161,60");
    EXPECT_EQ(conn.first("Select Cols from Settings_MoveJob").text("Cols"), "161, 50");
    EXPECT_EQ(conn.first("Select Cols from Settings_Par").text("Cols"), "355,268");

    const db::Row s = conn.first("Select * from Settings");
    EXPECT_EQ(s.integer("ID"), 1);
    EXPECT_EQ(s.text("QueueColWidths"), "258,47,72,77,47,53,200,200");
    EXPECT_EQ(s.text("CheckFilesCols"), "287,89,152,89");
    // The seeded paths are built from the app folder when the database is created, so they follow
    // wherever the app folder is.
    EXPECT_EQ(s.text("PartsPath"), appFolder() + "/Parts");
    EXPECT_EQ(s.text("DownloadsPath"), appFolder() + "/Downloads");
    EXPECT_EQ(s.text("SearchString"), "Enter search text");
    // text() alone cannot tell an empty string from NULL; the next check shows that Future7 was
    // seeded as an empty string.
    EXPECT_EQ(s.text("Future7"), "");
    EXPECT_FALSE(s.value("Future7").isNull());
    EXPECT_EQ(s.integer("DownloaderHeight"), 172);
    EXPECT_EQ(s.integer("DownloaderWidth"), 739);
    // The length matches the twelve-character stamp that Schema::buildStamp produces.
    EXPECT_EQ(s.text("BuildNumber").size(), 12);
    // The loader has run: the first-run mark is already cleared in the row.
    EXPECT_EQ(s.integer("FirstRun"), 0);
}

// The stamp is a two-digit year followed by month, day, hour, minute and second, each zero-padded.
// For example, 2009-01-02 09:05:07 gives 09 01 02 09 05 07, which is "090102090507". The year 2100
// wraps to "00".
TEST(BuildStamp, TwelveDigitsWithLeadingZeros)
{
    const struct {
        QDateTime when;
        const char* stamp;
    } cases[] = {
        {QDateTime(QDate(2009, 1, 2), QTime(9, 5, 7)), "090102090507"},
        {QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)), "261231235959"},
        {QDateTime(QDate(2100, 6, 15), QTime(0, 0, 0)), "000615000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Schema::buildStamp(c.when), QString::fromLatin1(c.stamp));
}
