#include "core/QueueCleanup.h"

#include "JobTablesDb.h"

#include <gtest/gtest.h>

namespace {

// NZB 1 has a queued file, 2 a held file, 3 a PAR2 set; 4 and 5 nothing.
void fillQueue()
{
    execAll({"Insert into NZB (ID, Name) values (1,'a.nzb'),(2,'b.nzb'),(3,'c.nzb'),(4,'d.nzb'),(5,'e.nzb')",
             "Insert into NZBFiles (ID, NZBID, Filename) values (10,1,'a.rar'),(11,1,'a.r00')",
             "Insert into Hold (ID, NZBID, Filename) values (20,2,'b.rar')",
             "Insert into PAR2 (ID, NZBID, Filename) values (30,3,'c.par2')"});
}

}  // namespace

TEST(ClearNZB, DeletesOnlyUnreferencedNzbRows)
{
    makeSchemaDatabase();
    fillQueue();
    Code::ClearNZB();
    EXPECT_EQ(columnOf("NZB", "ID"), QStringList({"1", "2", "3"}));
    EXPECT_EQ(columnOf("NZBFiles", "ID"), QStringList({"10", "11"}));
    EXPECT_EQ(columnOf("Hold", "ID"), QStringList({"20"}));
    EXPECT_EQ(columnOf("PAR2", "ID"), QStringList({"30"}));
    EXPECT_TRUE(dialogs().messages.isEmpty());

    // The held file cleared, then the queue's Clear All: only rows that
    // nothing refers to go, and nothing is left in a transaction.
    execAll({"Delete from Hold", "Delete from NZBFiles", "Delete from PAR2"});
    Code::ClearNZB();
    EXPECT_TRUE(columnOf("NZB", "ID").isEmpty());
}

TEST(ClearNZB, EmptyTableIsFine)
{
    makeSchemaDatabase();
    EXPECT_NO_THROW(Code::ClearNZB());
    EXPECT_TRUE(columnOf("NZB", "ID").isEmpty());
}

TEST(ClearNZB, FailureDeletesNothing)
{
    makeSchemaDatabase();
    fillQueue();
    execAll({"Drop table PAR2"});
    EXPECT_THROW(Code::ClearNZB(), std::exception);
    EXPECT_EQ(columnOf("NZB", "ID"), QStringList({"1", "2", "3", "4", "5"}));
}

TEST(ClearNZB, MissingDatabaseShowsMessageAndFails)
{
    Code::fGlobalDB = testHome() + "/no-such.sqlite";
    dialogs().clear();
    EXPECT_THROW(Code::ClearNZB(), std::exception);
    EXPECT_EQ(dialogs().messages, QStringList({"Can't open Quorvane-64.sqlite database file."}));
}
