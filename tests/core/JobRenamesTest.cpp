#include "core/JobRenames.h"

#include "JobTablesDb.h"
#include "postprocess/jobs/ParJob.h"
#include "postprocess/jobs/RarJob.h"
#include "postprocess/move/MoveJob.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

const QString Old = "it's \"old\".r00";
const QString New = "it's new.r00";

void fillJobs()
{
    db::Database conn;
    ASSERT_TRUE(conn.open(Code::fGlobalDB));
    const char* tables[] = {"ParJob", "ParJobFiles", "RarJob", "RarJobFiles", "MoveJob", "MoveJobFiles"};
    for (const char* t : tables) {
        // Two rows with the old name, one differing only in case, one other.
        for (const QString& name : {Old, QString("other.r00"), Old, Old.toUpper()})
            ASSERT_TRUE(conn.exec(QString("Insert into %1 (Name) values (?)").arg(t), {name}));
    }
}

void fill(QTreeWidget* list, const QStringList& names)
{
    list->clear();
    int id = 1;
    for (const QString& n : names) {
        auto* row = new QTreeWidgetItem(QStringList{n});
        row->setText(list->columnCount() - 1, QString::number(id++));  // the hidden ID
        list->addTopLevelItem(row);
    }
}

QStringList shown(QTreeWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
    return out;
}

void renameEverywhere(const QString& from, const QString& to)
{
    Code::UpdateParJobFiles(from, to);
    Code::UpdateRarJobFiles(from, to);
    Code::UpdateMoveJobFiles(from, to);
}

}  // namespace

// With the windows closed: every table follows, exactly and only for the
// rows that carry the old name, quotes and all; no window opens.
TEST(JobRenames, TablesFollowWithWindowsClosed)
{
    makeSchemaDatabase();
    fillJobs();
    renameEverywhere(Old, New);
    const QStringList expected{New, "other.r00", New, Old.toUpper()};
    for (const char* t : {"ParJob", "ParJobFiles", "RarJob", "RarJobFiles", "MoveJob", "MoveJobFiles"})
        EXPECT_EQ(columnOf(t, "Name"), expected) << t;
    EXPECT_FALSE(ParJob::isOpen());
    EXPECT_FALSE(RarJob::isOpen());
    EXPECT_FALSE(MoveJob::isOpen());
    EXPECT_TRUE(dialogs().messages.isEmpty());

    // A name nobody carries changes nothing.
    renameEverywhere("nobody.rar", "x");
    for (const char* t : {"ParJob", "ParJobFiles", "RarJob", "RarJobFiles", "MoveJob", "MoveJobFiles"})
        EXPECT_EQ(columnOf(t, "Name"), expected) << t;
}

TEST(JobRenames, OpenWindowsShowTheNewNameInTheFirstMatchingRow)
{
    makeSchemaDatabase();
    fillJobs();
    ParJob* par = ParJob::instance();
    RarJob* rar = RarJob::instance();
    MoveJob* move = MoveJob::instance();
    ASSERT_TRUE(Code::ParJobOpen && Code::RarJobOpen && Code::MoveJobOpen);
    const QStringList rows{"first.par2", Old, Old};
    fill(par->JobList, rows);
    fill(par->FilesList, {"a.r01", "b.r02"});  // the selected job lacks the file
    fill(rar->JobList, rows);
    fill(rar->FilesList, rows);
    fill(move->FilesList, rows);

    renameEverywhere(Old, New);

    const QStringList firstOnly{"first.par2", New, Old};
    EXPECT_EQ(shown(par->JobList), firstOnly);
    EXPECT_EQ(shown(par->FilesList), QStringList({"a.r01", "b.r02"}));
    EXPECT_EQ(shown(rar->JobList), firstOnly);
    EXPECT_EQ(shown(rar->FilesList), firstOnly);
    EXPECT_EQ(shown(move->FilesList), firstOnly);
    EXPECT_EQ(par->JobList->topLevelItem(1)->text(par->JobList->columnCount() - 1), "2");  // ID kept
    EXPECT_TRUE(par->JobList->isColumnHidden(par->JobList->columnCount() - 1));
    // The tables changed as well, both rows of each.
    EXPECT_EQ(columnOf("ParJob", "Name").count(New), 2);

    par->close();
    rar->close();
    move->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Code::ParJobOpen || Code::RarJobOpen || Code::MoveJobOpen);
}

// A rename reaches the job table and its files table together or not at
// all, and a failure is not reported.
TEST(JobRenames, FailedWriteRollsBackTheWholeRename)
{
    makeSchemaDatabase();
    fillJobs();
    execAll({"Create trigger NoRename before update on RarJobFiles begin select raise(abort, 'refused'); end"});
    renameEverywhere(Old, New);
    EXPECT_EQ(columnOf("RarJob", "Name").count(New), 0);
    EXPECT_EQ(columnOf("RarJobFiles", "Name").count(New), 0);
    EXPECT_EQ(columnOf("ParJob", "Name").count(New), 2);
    EXPECT_EQ(columnOf("MoveJobFiles", "Name").count(New), 2);
    EXPECT_TRUE(dialogs().messages.isEmpty());
    db::Database conn;
    ASSERT_TRUE(conn.open(Code::fGlobalDB));
    EXPECT_TRUE(conn.exec("Begin immediate transaction"));  // nobody holds the database
    conn.exec("Rollback");
}

TEST(JobRenames, MissingDatabaseStillUpdatesOpenWindows)
{
    Code::fGlobalDB = testHome() + "/no-such.sqlite";
    dialogs().clear();
    ParJob* par = ParJob::instance();
    // The window says so itself as it opens, and opens empty.
    EXPECT_EQ(dialogs().messages, QStringList({"Can't open Quorvane-64.sqlite database file."}));
    dialogs().clear();
    fill(par->JobList, {Old});
    Code::UpdateParJobFiles(Old, New);
    EXPECT_EQ(dialogs().messages, QStringList({"Can't open Quorvane-64.sqlite database file."}));
    EXPECT_EQ(shown(par->JobList), QStringList({New}));
    delete par;
}
