/*
 * Tests db::Database on SQLite files under testHome(). The tests cover opening with and without
 * the create flag, refusing a file that is not a database, and the WAL journal mode. They also
 * cover bound parameters and Row lookups, and Transaction rolling back when it leaves scope
 * uncommitted. The last test reads through a second connection while the first writes. Each test
 * opens its own connections on files named through dbPath.
 */
#include "db/Database.h"
#include "support/Recorders.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Joins the name to the test home with a slash, e.g. "t.sqlite" becomes testHome() + "/t.sqlite".
QString dbPath(const char* name) { return testHome() + "/" + name; }

}  // namespace

TEST(Database, OpenCreatesOnlyWhenAskedAndRefusesNonDatabases)
{
    db::Database d;
    // Without the create flag, opening a missing path fails, and the next line checks that no file
    // was made.
    EXPECT_FALSE(d.open(dbPath("missing.sqlite")));
    EXPECT_FALSE(QFile::exists(dbPath("missing.sqlite")));
    EXPECT_TRUE(d.open(dbPath("new.sqlite"), true));
    EXPECT_EQ(d.first("PRAGMA journal_mode").text("journal_mode"), "wal");

    QFile junk(dbPath("junk.sqlite"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' carry no SQLite header, so open must fail and leave a message in error().
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    db::Database bad;
    EXPECT_FALSE(bad.open(dbPath("junk.sqlite")));
    EXPECT_FALSE(bad.error().isEmpty());
}

TEST(Database, BoundValuesKeepQuotesAndTypes)
{
    db::Database d;
    ASSERT_TRUE(d.open(dbPath("t.sqlite"), true));
    ASSERT_TRUE(d.exec("CREATE TABLE T (ID integer, Name varchar, Size double, PRIMARY KEY(ID))"));
    // Quotes and an SQL statement in a bound value are stored and matched as plain text, and table
    // T survives.
    const QString name = "it's a \"name\"; DROP TABLE T; --";
    ASSERT_TRUE(d.exec("INSERT INTO T (Name, Size) VALUES (?, ?)", {name, 2.5}));
    // ID is the integer primary key and no ID is given, so the first insert gets 1.
    EXPECT_EQ(d.lastInsertId(), 1);
    const db::Row row = d.first("Select * from T where Name=?", {name});
    ASSERT_EQ(row.columnCount(), 3);
    EXPECT_EQ(row.text("name"), name);  // column names ignore case
    EXPECT_DOUBLE_EQ(row.number("Size"), 2.5);
    EXPECT_THROW(row.value("Nope"), db::Error);
    // No matching row: first() returns a Row with zero columns instead of throwing.
    EXPECT_EQ(d.first("Select * from T where ID=99").columnCount(), 0);
    EXPECT_THROW(d.query("Select * from Missing"), db::Error);
}

TEST(Database, TransactionRollsBackUnlessCommitted)
{
    db::Database d;
    ASSERT_TRUE(d.open(dbPath("t.sqlite"), true));
    ASSERT_TRUE(d.exec("CREATE TABLE T (ID integer, PRIMARY KEY(ID))"));
    {
        db::Transaction t(d);
        d.exec("INSERT INTO T (ID) VALUES (1)");
        // Leaves scope as a failure would: nothing stays.
    }
    EXPECT_FALSE(d.inTransaction());
    EXPECT_TRUE(d.query("Select * from T").empty());
    // The query on Missing throws before commit(), so t is destroyed while the exception unwinds
    // and insert 2 is rolled back.
    try {
        db::Transaction t(d);
        d.exec("INSERT INTO T (ID) VALUES (2)");
        d.query("Select * from Missing");
        t.commit();
    } catch (const db::Error&) {
    }
    EXPECT_FALSE(d.inTransaction());
    EXPECT_TRUE(d.query("Select * from T").empty());
    {
        db::Transaction t(d);
        d.exec("INSERT INTO T (ID) VALUES (3)");
        EXPECT_TRUE(t.commit());
    }
    EXPECT_EQ(d.query("Select * from T").size(), 1u);
}

TEST(Database, TwoConnectionsDoNotLockEachOtherOut)
{
    db::Database a, b;
    ASSERT_TRUE(a.open(dbPath("t.sqlite"), true));
    ASSERT_TRUE(a.exec("CREATE TABLE T (ID integer, PRIMARY KEY(ID))"));
    ASSERT_TRUE(b.open(dbPath("t.sqlite")));
    db::Transaction t(a);
    a.exec("INSERT INTO T (ID) VALUES (1)");
    // A reader is not blocked by a writer under WAL.
    EXPECT_TRUE(b.query("Select * from T").empty());
    EXPECT_TRUE(t.commit());
    // Once a commits, b's next query sees the row.
    EXPECT_EQ(b.query("Select * from T").size(), 1u);
}
