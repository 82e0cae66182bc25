/*
 * Tests of the Move Job Manager's editing controls. The fixture opens the manager through
 * MoveJob::instance(), clears the recorded dialogs, and picks a job by making its row current.
 * Each test then clicks buttons and checks four things against expected values: the dialog
 * messages, the Save/Cancel/Make New states, the lists, and the MoveJob and MoveJobFiles rows read
 * back through conn. Jobs written with addJob before open() are the ones the manager loads.
 */
#include "MoveFixtures.h"

#include "queue/Queue.h"
#include "queue/QueueList.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace movefix;

namespace {

class MoveJobEdit : public MoveFixture {
protected:
    // Clears the dialogs after opening, so only messages caused by the test's own clicks are
    // compared.
    MoveJob* open()
    {
        w = MoveJob::instance();
        dialogs().clear();
        return w;
    }
    // Making a row current also loads its fields: after choose(0), efFolder shows the stored
    // "/first".
    void choose(int row) { w->JobList->setCurrentItem(w->JobList->topLevelItem(row)); }
    // Save, Cancel, Make New Job.
    std::tuple<bool, bool, bool> buttons() const
    {
        // (false, false, true) is the idle state with no pending edit. A refused save leaves
        // (true, true, false).
        return {w->pbSaveChanges->isEnabled(), w->pbCancel->isEnabled(), w->pbMakeNew->isEnabled()};
    }
    // Ordered by ID, so names come back in the order they were inserted.
    QStringList storedFiles(qint64 job)
    {
        QStringList out;
        for (const db::Row& r : conn.query("Select Name from MoveJobFiles where MoveJobID=? order by ID", {job}))
            out << r.text("Name");
        return out;
    }
    // For a deleted job this returns a row with no columns, which the delete test checks with
    // columnCount() == 0.
    db::Row job(qint64 id) { return conn.first("Select * from MoveJob where ID=?", {id}); }

    MoveJob* w = nullptr;
};

}  // namespace

// Save refuses an empty name, then names with a character the database
// text cannot hold (the first of | [ ] " ' in that order), and warns about
// an empty folder before it saves.
TEST_F(MoveJobEdit, SaveChecksTheNameThenWarnsAboutTheFolder)
{
    // The job is "Running" so the loop can show that no save changes the state.
    const qint64 id = addJob("old", "Running", QString("/stored"));
    open();
    choose(0);
    struct Case {
        QString name, folder;
        QStringList messages;
        bool saved;
    };
    // "a]b|c" holds both ] and |, yet the message names |, since | is checked first. "it's \"x\""
    // holds ' and ", and " is reported. "   " is saved untrimmed with no message. An empty folder
    // is warned about and still saved.
    const Case cases[] = {
        {"", "/f", {"Please enter a name for the job."}, false},
        {"a]b|c", "/f", {"Sorry, the name can not contain a |. Please remove it."}, false},
        {"it's \"x\"", "/f", {"Sorry, the name can not contain a \". Please remove it."}, false},
        {"   ", "/f", {}, true},
        {"no folder", "", {"This will work better if you select a folder."}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        dialogs().clear();
        // Read before the click so a refused save can be shown to leave the stored name unchanged.
        const QString before = job(id).text("Name");
        w->efName->setText(c.name);
        w->efFolder->setPlainText(c.folder);
        w->pbSaveChanges->click();
        EXPECT_EQ(dialogs().messages, c.messages);
        if (c.saved) {
            EXPECT_EQ(job(id).text("Name"), c.name);
            EXPECT_EQ(job(id).text("Path"), c.folder);
            // The empty folder is stored as an empty text, not NULL, unlike a job made by Make New
            // Job.
            EXPECT_FALSE(job(id).value("Path").isNull());
            EXPECT_EQ(w->JobList->topLevelItem(0)->text(0), c.name);
            EXPECT_EQ(buttons(), std::make_tuple(false, false, true));
        } else {
            EXPECT_EQ(job(id).text("Name"), before);
            EXPECT_EQ(buttons(), std::make_tuple(true, true, false));
        }
        EXPECT_EQ(job(id).text("State"), "Running");  // saving never changes the state
    }
}

// A folder picked with Select Folder is stored at once, so Cancel shows it;
// a typed folder is dropped by Cancel.
TEST_F(MoveJobEdit, SelectFolderStoresAtOnceTypedFoldersWaitForSave)
{
    const qint64 id = addJob("job", "Waiting", QString("/first"));
    open();
    choose(0);
    EXPECT_EQ(w->efFolder->toPlainText(), "/first");
    EXPECT_EQ(buttons(), std::make_tuple(false, false, true));

    // No folder is queued in the dialog recorder, so this pick is cancelled and nothing changes.
    w->pbSelectDownloads->click();  // cancelled
    EXPECT_EQ(buttons(), std::make_tuple(false, false, true));
    EXPECT_EQ(dialogs().folderAccepts, QStringList{"Select"});
    EXPECT_EQ(dialogs().folderStarts, QStringList{""});

    const QString chosen = folder("picked");
    // The next folder dialog returns this path.
    dialogs().chosenFolders.push_back(chosen);
    w->pbSelectDownloads->click();
    EXPECT_EQ(w->efFolder->toPlainText(), chosen);
    EXPECT_EQ(buttons(), std::make_tuple(true, true, true));
    EXPECT_EQ(job(id).text("Path"), chosen);
    // Cancel reloads from the table, and the picked folder is already there.
    w->pbCancel->click();
    EXPECT_EQ(w->efFolder->toPlainText(), chosen);
    EXPECT_EQ(buttons(), std::make_tuple(false, false, true));

    // A typed folder only changes the field, so Cancel brings back the stored path.
    w->efFolder->setPlainText("/typed/by/hand");
    EXPECT_EQ(buttons(), std::make_tuple(true, true, true));
    w->pbCancel->click();
    EXPECT_EQ(w->efFolder->toPlainText(), chosen);
    EXPECT_TRUE(dialogs().messages.isEmpty());
}

TEST_F(MoveJobEdit, MakeNewJobAddsAWaitingJobEachTime)
{
    open();
    // A pending edit leaves Make New Job on, unlike a refused save.
    w->efFolder->setPlainText("/typed");  // leaves Make New Job on
    EXPECT_EQ(buttons(), std::make_tuple(true, true, true));
    w->pbMakeNew->click();
    w->pbMakeNew->click();
    ASSERT_EQ(w->JobList->topLevelItemCount(), 2);
    EXPECT_EQ(column(w->JobList, 0), QStringList({"New Job", "New Job"}));
    EXPECT_EQ(column(w->JobList, 1), QStringList({"Waiting", "Waiting"}));
    const QString id1 = MoveJob::rowID(w->JobList->topLevelItem(0));
    const QString id2 = MoveJob::rowID(w->JobList->topLevelItem(1));
    EXPECT_NE(id1, id2);
    // The newest job becomes the chosen row, with its fields loaded as "New Job" and an empty
    // folder.
    EXPECT_EQ(selectedRows(w->JobList), QList<int>{1});
    EXPECT_EQ(w->efName->text(), "New Job");
    EXPECT_EQ(w->efFolder->toPlainText(), "");
    EXPECT_EQ(buttons(), std::make_tuple(false, false, true));
    const db::Row stored = job(id2.toLongLong());
    EXPECT_EQ(stored.text("State"), "Waiting");
    // A new job's Path is NULL.
    EXPECT_TRUE(stored.value("Path").isNull());
}

TEST_F(MoveJobEdit, DeleteJobRemovesItAndItsFiles)
{
    open();
    // With an empty list, Delete only warns.
    w->pbDelete->click();
    EXPECT_EQ(dialogs().messages, QStringList{"There are no jobs to delete."});
    w->close();
    // Deleting the closed window lets the next open() build a fresh manager that loads the jobs
    // added below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const qint64 a = addJob("alpha", "Running", QString("/a"), {"a.bin"});
    const qint64 b = addJob("beta", "Waiting", QString("/b"), {"b1.bin", "b2.bin"});
    open();
    w->pbDelete->click();
    EXPECT_EQ(dialogs().messages, QStringList{"Please click on a job first."});

    // One of several: no row chosen after it, fields keep the old texts.
    choose(1);
    w->efName->setText("beta edited");
    w->pbDelete->click();
    EXPECT_EQ(column(w->JobList, 0), QStringList{"alpha"});
    EXPECT_TRUE(selectedRows(w->JobList).isEmpty());
    EXPECT_EQ(w->FilesList->topLevelItemCount(), 0);
    EXPECT_EQ(w->efName->text(), "beta edited");
    EXPECT_EQ(w->efFolder->toPlainText(), "/b");
    // The edited name still counts as pending, so Save and Cancel stay on and Make New Job is off.
    EXPECT_EQ(buttons(), std::make_tuple(true, true, false));
    EXPECT_EQ(job(b).columnCount(), 0);
    EXPECT_TRUE(storedFiles(b).isEmpty());

    // The last one, "Running" or not: fields cleared, Save and Cancel off.
    choose(0);
    w->pbDelete->click();
    EXPECT_EQ(w->JobList->topLevelItemCount(), 0);
    EXPECT_EQ(w->efName->text(), "");
    EXPECT_EQ(w->efFolder->toPlainText(), "");
    EXPECT_TRUE(w->efName->isEnabled());
    EXPECT_EQ(buttons(), std::make_tuple(false, false, true));
    EXPECT_EQ(job(a).columnCount(), 0);
    EXPECT_TRUE(storedFiles(a).isEmpty());
    // Only "Please click on a job first." was shown since this opening, so neither delete asked
    // for confirmation.
    EXPECT_EQ(dialogs().messages.size(), 1);
}

// Copy From Queue: its four refusals in order, then every selected queue
// file not yet in any move job, one message per file already in one.
TEST_F(MoveJobEdit, CopyFromQueueAddsSelectedFilesOnce)
{
    open();
    QueueList* q = Queue::instance()->List;
    // An empty queue gives the first refusal.
    q->clear();
    auto refusal = [&](const QString& expected) {
        dialogs().clear();
        w->pbCopyFiles->click();
        EXPECT_EQ(dialogs().messages, QStringList{expected});
    };
    refusal("You must load some files into the Queue first.");
    const QStringList names{"one.r00", "two.r01", "three.r02", "four.r03"};
    for (int i = 0; i < names.size(); ++i)
        q->setCell(q->addRow(names[i]), QueueList::kFileID, QString::number(101 + i));
    refusal("You must select one or more files on the Queue window first.");
    q->setSelected(0, true);
    q->setSelected(1, true);
    q->setSelected(2, true);
    refusal("You must create a Move Job first.");
    // Two jobs exist, but none is chosen after clearSelection, which gives the fourth refusal.
    w->pbMakeNew->click();
    w->pbMakeNew->click();
    w->JobList->clearSelection();
    refusal("You must select a Move Job to add these files to.");

    // "two" already belongs to another job.
    const qint64 other = MoveJob::rowID(w->JobList->topLevelItem(0)).toLongLong();
    ASSERT_TRUE(conn.exec("Insert into MoveJobFiles (MoveJobID, Name, NZBFilesID) values (?, 'two.r01', 102)", {other}));
    choose(1);
    const qint64 target = MoveJob::rowID(w->JobList->topLevelItem(1)).toLongLong();
    dialogs().clear();
    w->pbCopyFiles->click();
    EXPECT_EQ(dialogs().messages, QStringList{"File already present in a job manager: two.r01"});
    EXPECT_EQ(storedFiles(target), QStringList({"one.r00", "three.r02"}));
    EXPECT_EQ(column(w->FilesList, 0), QStringList({"one.r00", "three.r02"}));
    const db::Row row = conn.first("Select * from MoveJobFiles where Name='three.r02'");
    // The text cell "103" is stored as an integer, not as text.
    EXPECT_EQ(row.value("NZBFilesID").typeId(), QMetaType::LongLong);
    EXPECT_EQ(row.integer("NZBFilesID"), 103);

    // Copied files are refused for every other job.
    choose(0);
    dialogs().clear();
    w->pbCopyFiles->click();
    // All three selected files now belong to some job, so there is one refusal each and nothing is
    // added to the other job.
    EXPECT_EQ(dialogs().messages.size(), 3);
    EXPECT_EQ(storedFiles(other), QStringList{"two.r01"});
}

TEST_F(MoveJobEdit, DeleteFilesRemovesExactlyTheSelectedOnes)
{
    const qint64 id = addJob("job", "Waiting", QString("/j"), {"f1", "f2", "f3", "f4", "f5"});
    open();
    choose(0);
    w->pbDeleteFiles->click();
    EXPECT_EQ(dialogs().messages, QStringList{"Please select one or more files to delete first."});
    // Rows 0, 1 and 3 are f1, f2 and f4, which leaves f3 and f5.
    for (int i : {0, 1, 3})
        w->FilesList->topLevelItem(i)->setSelected(true);
    w->pbDeleteFiles->click();
    EXPECT_EQ(column(w->FilesList, 0), QStringList({"f3", "f5"}));
    EXPECT_EQ(storedFiles(id), QStringList({"f3", "f5"}));
    // The job stays chosen, and deleting files leaves no pending edit.
    EXPECT_EQ(selectedRows(w->JobList), QList<int>{0});
    EXPECT_EQ(buttons(), std::make_tuple(false, false, true));
}
