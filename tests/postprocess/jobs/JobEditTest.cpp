// Making and deleting jobs, and adding and removing their files, from the
// queue's selection.

#include "JobFixture.h"

namespace {

// Refusal texts shared by making a job and adding files; kPresent is followed by the refused
// file's name, so one message is expected per refused file.
const QString kStop = "You must stop the Downloader to use this button.";
const QString kLoad = "You must load some files into the Queue first.";
const QString kSelect = "You must select one or more files on the Queue window first.";
const QString kPresent = "File already present in a job manager: ";

}  // namespace

// The quotes and apostrophe in the name check that it reaches the job table and the list intact.
// The job row keeps the queue row's number (12 here) as NZBFilesID, and the list item carries the
// table row's ID.
TEST_P(BothManagers, MakesAJobOfTheSelectedQueueFileOnce)
{
    const Manager& m = GetParam();
    jobs::JobManager* w = m.open();
    // queue takes name and number pairs plus the indexes to select: here only "it's \"q\".par2"
    // with number 12 is selected.
    queue({{"other.bin", 7}, {"it's \"q\".par2", 12}}, {1});
    m.makeJob(w);
    EXPECT_TRUE(dialogs().messages.isEmpty());
    EXPECT_EQ(jobRows(m), QStringList({"it's \"q\".par2|Waiting"}));
    EXPECT_EQ(conn.first(QString("Select NZBFilesID from %1").arg(m.jobTable)).integer("NZBFilesID"), 12);
    EXPECT_EQ(rows(w->JobList), QStringList({"it's \"q\".par2|Waiting"}));
    EXPECT_EQ(jobs::rowID(w->JobList->topLevelItem(0)),
              conn.first(QString("Select ID from %1").arg(m.jobTable)).text("ID"));
    EXPECT_EQ(jobs::selectedIndex(w->JobList), 0);
    EXPECT_EQ(w->FilesList->topLevelItemCount(), 0);

    // The same queue row again: refused by name, and the row last added is
    // selected again.
    w->JobList->clearSelection();
    // The same selected queue row again, with the job list cleared: one refusal naming the file,
    // no second row, and index 0 selected once more.
    m.makeJob(w);
    EXPECT_EQ(dialogs().messages, QStringList({kPresent + "it's \"q\".par2"}));
    EXPECT_EQ(jobRows(m).size(), 1);
    EXPECT_EQ(w->JobList->topLevelItemCount(), 1);
    EXPECT_EQ(jobs::selectedIndex(w->JobList), 0);
}

// Each case fills the queue, sets the Downloader's Start button and expects exactly one message
// and no job. A disabled Start is refused with kStop even when one file is selected.
TEST_P(BothManagers, MakeJobRefusals)
{
    const Manager& m = GetParam();
    jobs::JobManager* w = m.open();
    const struct {
        const char* what;
        QList<QPair<QString, qint64>> files;
        QList<int> selected;
        bool startEnabled;
        QString said;
    } cases[] = {
        {"download running", {{"a.par2", 1}}, {0}, false, kStop},
        {"empty queue", {}, {}, true, kLoad},
        {"nothing selected", {{"a.par2", 1}}, {}, true, kSelect},
        {"two selected", {{"a.par2", 1}, {"b.par2", 2}}, {0, 1}, true,
         QString("Please create one %1 Job at a time.").arg(m.word)},
    };
    for (const auto& c : cases) {
        queue(c.files, c.selected);
        // An enabled Start button stands for an idle downloader; disabled, it gives the kStop
        // refusal.
        Downloader::instance()->pbStart->setEnabled(c.startEnabled);
        dialogs().clear();
        m.makeJob(w);
        EXPECT_EQ(dialogs().messages, QStringList({c.said})) << c.what;
        EXPECT_TRUE(jobRows(m).isEmpty()) << c.what;
        EXPECT_EQ(w->JobList->topLevelItemCount(), 0) << c.what;
    }
}

// The file is put straight into NZBFiles, so when the press opens the Downloader and Queue the
// queue shows it unselected, and the press then ends with kSelect.
TEST_P(BothManagers, MakeJobOpensTheDownloaderAndQueueWhenClosed)
{
    const Manager& m = GetParam();
    ASSERT_TRUE(conn.exec("Insert into NZBFiles (Filename, TheOrder) values ('a.par2', 1)"));
    jobs::JobManager* w = m.open();
    ASSERT_FALSE(Downloader::isOpen() || Queue::isOpen());
    m.makeJob(w);
    ASSERT_TRUE(Downloader::isOpen() && Queue::isOpen());
    EXPECT_TRUE(Downloader::existing()->isVisible() && Queue::existing()->isVisible());
    // The queue opened with its file, none selected.
    EXPECT_EQ(dialogs().messages, QStringList({kSelect}));
}

// Only the manager's own job table counts for a new job: a further file of
// one of its jobs, or a file of the other manager's job, may become a job.
TEST_P(BothManagers, AFileOfAnotherKindOfJobMayBecomeAJob)
{
    const Manager& m = GetParam();
    // The other manager is picked by word, so each run of the test sees both tables.
    const Manager& other = QString(m.word) == "Par" ? kRarManager : kParManager;
    addJob(other, "a.part1.rar", "Waiting", 5);
    const qint64 job = addJob(m, "x.par2", "Waiting", 9);
    addFile(m, job, "b.part1.rar", 6);
    jobs::JobManager* w = m.open();
    // Rows 0 and 1 are selected in turn. a.part1.rar is only the other manager's job and
    // b.part1.rar only a file of this manager's job, so both become jobs with no message, and the
    // last one added, index 2, stays selected.
    for (int row = 0; row < 2; ++row) {
        queue({{"a.part1.rar", 5}, {"b.part1.rar", 6}}, {row});
        m.makeJob(w);
    }
    EXPECT_TRUE(dialogs().messages.isEmpty());
    EXPECT_EQ(rows(w->JobList), QStringList({"x.par2|Waiting", "a.part1.rar|Waiting", "b.part1.rar|Waiting"}));
    EXPECT_EQ(jobs::selectedIndex(w->JobList), 2);
}

TEST_P(BothManagers, AJobThatCannotBeStoredLeavesNoRow)
{
    const Manager& m = GetParam();
    jobs::JobManager* w = m.open();
    // The trigger aborts every insert into the job table, so storing fails; the test expects the
    // database message, no row in the table or list, and no transaction left open.
    ASSERT_TRUE(conn.exec(QString("Create trigger Refuse before insert on %1 begin select raise(abort, 'no'); end")
                              .arg(m.jobTable)));
    queue({{"a.par2", 1}}, {0});
    m.makeJob(w);
    EXPECT_EQ(dialogs().messages, QStringList({"The change could not be saved in the Quorvane-64.sqlite database file."}));
    EXPECT_EQ(w->JobList->topLevelItemCount(), 0);
    EXPECT_TRUE(jobRows(m).isEmpty());
    EXPECT_FALSE(w->db.inTransaction());
}

TEST_P(BothManagers, DeleteRemovesTheJobWithItsFilesInAnyState)
{
    const Manager& m = GetParam();
    const qint64 keep = addJob(m, "keep.par2", "Waiting");
    const qint64 gone = addJob(m, "gone.par2", "Running");
    addFile(m, keep, "k.r00");
    addFile(m, gone, "g.r00");
    addFile(m, gone, "g.r01");
    jobs::JobManager* w = m.open();

    // With no job selected the press refuses and both jobs stay.
    m.deleteJob(w);
    EXPECT_EQ(dialogs().messages, QStringList({QString("Please select a %1 Job first.").arg(m.word)}));
    EXPECT_EQ(jobRows(m).size(), 2);

    dialogs().clear();
    select(w->JobList, {1});
    // Selecting row 1 loads its two files; deleting it removes a Running job with its files,
    // clears the selection (-1) and empties the files list.
    ASSERT_EQ(w->FilesList->topLevelItemCount(), 2);
    m.deleteJob(w);
    EXPECT_TRUE(dialogs().messages.isEmpty());
    EXPECT_EQ(jobRows(m), QStringList({"keep.par2|Waiting"}));
    // fileRows reads "job:name:number", the number being 0 where addFile was given none.
    EXPECT_EQ(fileRows(m), QStringList({QString("%1:k.r00:0").arg(keep)}));
    EXPECT_EQ(rows(w->JobList), QStringList({"keep.par2|Waiting"}));
    EXPECT_EQ(jobs::selectedIndex(w->JobList), -1);
    EXPECT_EQ(w->FilesList->topLevelItemCount(), 0);
}

// The job and its files go together: a refused delete of the job keeps
// its files too, and the lists as they were.
TEST_P(BothManagers, AFailedDeleteKeepsJobAndFiles)
{
    const Manager& m = GetParam();
    const qint64 job = addJob(m, "a.par2", "Waiting");
    addFile(m, job, "a.r00");
    // The trigger refuses the job's delete, so its file must stay too, and both lists keep their
    // rows.
    ASSERT_TRUE(conn.exec(QString("Create trigger Refuse before delete on %1 begin select raise(abort, 'no'); end")
                              .arg(m.jobTable)));
    jobs::JobManager* w = m.open();
    select(w->JobList, {0});
    m.deleteJob(w);
    EXPECT_EQ(dialogs().messages, QStringList({"The change could not be saved in the Quorvane-64.sqlite database file."}));
    EXPECT_EQ(jobRows(m).size(), 1);
    EXPECT_EQ(fileRows(m).size(), 1);
    EXPECT_EQ(w->JobList->topLevelItemCount(), 1);
    EXPECT_EQ(rows(w->FilesList), QStringList({"a.r00"}));
}

TEST_P(BothManagers, AddsTheSelectedQueueFilesSkippingThoseAlreadyInAJob)
{
    const Manager& m = GetParam();
    const Manager& other = QString(m.word) == "Par" ? kRarManager : kParManager;
    const qint64 mine = addJob(m, "set.par2", "Complete", 10);
    const qint64 elsewhere = addJob(m, "old.par2", "Problem", 20);
    addFile(m, elsewhere, "b.r00", 2);
    const qint64 otherJob = addJob(other, "c.r01", "Waiting", 3);
    addFile(other, otherJob, "d.r02", 4);
    jobs::JobManager* w = m.open();
    select(w->JobList, {0});

    // Indexes 0, 1, 2, 4, 5, 6 select everything but "skip". b.r00 is a file of this manager's
    // other job, and set.par2 and old.par2 are its jobs, so these three are refused in queue
    // order. a.r00, c.r01 and d.r02 are added to set.par2 even though c.r01 and d.r02 belong to
    // the other manager.
    queue({{"a.r00", 1}, {"b.r00", 2}, {"c.r01", 3}, {"skip", 8}, {"d.r02", 4}, {"set.par2", 10}, {"old.par2", 20}},
          {0, 1, 2, 4, 5, 6});
    w->pbCopyFiles_Action();
    EXPECT_EQ(dialogs().messages,
              QStringList({kPresent + "b.r00", kPresent + "set.par2", kPresent + "old.par2"}));
    EXPECT_EQ(fileRows(m), QStringList({QString("%1:b.r00:2").arg(elsewhere), QString("%1:a.r00:1").arg(mine),
                                        QString("%1:c.r01:3").arg(mine), QString("%1:d.r02:4").arg(mine)}));
    EXPECT_EQ(rows(w->FilesList), QStringList({"a.r00", "c.r01", "d.r02"}));
    EXPECT_EQ(jobs::selectedIndex(w->JobList), 0);

    // Every file refused: one message each, and the list is read again.
    dialogs().clear();
    // The list is emptied first, so the three rows seen afterwards come from reading the table
    // again, not from what the widget held.
    w->FilesList->clear();
    queue({{"a.r00", 1}, {"c.r01", 3}}, {0, 1});
    w->pbCopyFiles_Action();
    EXPECT_EQ(dialogs().messages, QStringList({kPresent + "a.r00", kPresent + "c.r01"}));
    EXPECT_EQ(rows(w->FilesList), QStringList({"a.r00", "c.r01", "d.r02"}));

    // The same name under another queue row is another file.
    dialogs().clear();
    // Number 99 differs from a.r00's 1, so the add is accepted and a second a.r00 row appears.
    queue({{"a.r00", 99}}, {0});
    w->pbCopyFiles_Action();
    EXPECT_TRUE(dialogs().messages.isEmpty());
    EXPECT_EQ(rows(w->FilesList), QStringList({"a.r00", "c.r01", "d.r02", "a.r00"}));
}

// Each case opens a fresh window and deletes it, so no selection carries over. Only the last case
// adds a job, and leaves it unselected to get the choose message.
TEST_P(BothManagers, AddFilesRefusals)
{
    const Manager& m = GetParam();
    const QString create = QString("You must create a %1 Job first.").arg(m.word);
    const QString choose = QString("You must select a %1 Job to add these files to.").arg(m.word);
    const struct {
        const char* what;
        bool withJob;
        QList<QPair<QString, qint64>> files;
        QList<int> selected;
        bool startEnabled;
        QString said;
    } cases[] = {
        {"download running", false, {}, {}, false, kStop},
        {"queue empty, no job", false, {}, {}, true, kLoad},
        {"nothing selected", false, {{"a", 1}}, {}, true, kSelect},
        {"no job", false, {{"a", 1}}, {0}, true, create},
        {"no job selected", true, {{"a", 1}}, {0}, true, choose},
    };
    for (const auto& c : cases) {
        if (c.withJob)
            addJob(m, "j.par2", "Waiting");
        jobs::JobManager* w = m.open();
        queue(c.files, c.selected);
        Downloader::instance()->pbStart->setEnabled(c.startEnabled);
        dialogs().clear();
        w->pbCopyFiles_Action();
        EXPECT_EQ(dialogs().messages, QStringList({c.said})) << c.what;
        EXPECT_TRUE(fileRows(m).isEmpty()) << c.what;
        delete w;
    }
}

// The files of one press are added together or not at all.
TEST_P(BothManagers, AFailedAddLeavesNoneOfThePressesFiles)
{
    const Manager& m = GetParam();
    const qint64 job = addJob(m, "a.par2", "Waiting");
    addFile(m, job, "old.r00", 50);
    // Only the middle name, 'c', is refused. b is inserted before it, yet the whole press must be
    // undone, leaving only old.r00.
    ASSERT_TRUE(conn.exec(QString("Create trigger Refuse before insert on %1 when new.Name = 'c' "
                                  "begin select raise(abort, 'no'); end")
                              .arg(m.filesTable)));
    jobs::JobManager* w = m.open();
    select(w->JobList, {0});
    queue({{"b", 2}, {"c", 3}, {"d", 4}}, {0, 1, 2});
    w->pbCopyFiles_Action();
    EXPECT_EQ(dialogs().messages, QStringList({"The change could not be saved in the Quorvane-64.sqlite database file."}));
    EXPECT_EQ(fileRows(m), QStringList({QString("%1:old.r00:50").arg(job)}));
    EXPECT_EQ(rows(w->FilesList), QStringList({"old.r00"}));
    EXPECT_FALSE(w->db.inTransaction());
}

TEST_P(BothManagers, RemovesEverySelectedFileOfTheJobAndNothingElse)
{
    const Manager& m = GetParam();
    const qint64 job = addJob(m, "a.par2", "Running");
    for (const char* name : {"1", "2", "3", "4", "5"})
        addFile(m, job, name);
    jobs::JobManager* w = m.open();

    // Nothing selected in either list gives the file-selection message.
    w->pbDeleteFiles_Action();
    EXPECT_EQ(dialogs().messages, QStringList({"Please select one or more files to delete first."}));

    select(w->JobList, {0});
    // Indexes 1, 2 and 4 are the files "2", "3" and "5", leaving "1" and "4". The job keeps its
    // Running state and row.
    select(w->FilesList, {1, 2, 4});
    dialogs().clear();
    w->pbDeleteFiles_Action();
    EXPECT_TRUE(dialogs().messages.isEmpty());
    EXPECT_EQ(rows(w->FilesList), QStringList({"1", "4"}));
    EXPECT_EQ(fileRows(m), QStringList({QString("%1:1:0").arg(job), QString("%1:4:0").arg(job)}));
    EXPECT_EQ(jobRows(m), QStringList({"a.par2|Running"}));
    EXPECT_EQ(rows(w->JobList), QStringList({"a.par2|Running"}));

    // A refused removal removes nothing, in the table or the list.
    ASSERT_TRUE(conn.exec(QString("Create trigger Refuse before delete on %1 when old.Name = '4' "
                                  "begin select raise(abort, 'no'); end")
                              .arg(m.filesTable)));
    // This selects "1" and "4". The trigger refuses only "4", yet "1" must stay as well, in the
    // table and the list.
    select(w->FilesList, {0, 1});
    w->pbDeleteFiles_Action();
    EXPECT_EQ(dialogs().messages, QStringList({"The change could not be saved in the Quorvane-64.sqlite database file."}));
    EXPECT_EQ(rows(w->FilesList), QStringList({"1", "4"}));
    EXPECT_EQ(fileRows(m).size(), 2);
}

namespace {

// Answers messages as the recorder does, and lets a timer fire while the
// message is up, as the event loop of a message box does.
class TimerDuringMessage : public platform::DialogHandler {
public:
    // Called from inside message(), standing in for a timer that fires while a message box is up.
    std::function<void()> timer;
    QStringList messages;
    void message(const QString& text, const QString&) override
    {
        messages << text;
        if (timer)
            timer();
    }
    // Records the text and always confirms.
    bool okCancel(const QString& text, const QString&) override
    {
        messages << text;
        return true;
    }
};

}  // namespace

// A failed change is undone before its message is shown, so a check that
// runs meanwhile stores its own change.
TEST_P(BothManagers, AChecksStartDuringAFailureMessageIsKept)
{
    // ready.par2 and its file r1 are touched, so a check run meanwhile moves the Waiting job to
    // Running. Every insert into the files table is refused, so the add fails and shows its
    // message.
    const Manager& m = GetParam();
    const qint64 ready = addJob(m, "ready.par2", "Waiting");
    addFile(m, ready, "r1");
    ASSERT_TRUE(conn.exec(QString("Create trigger Refuse before insert on %1 begin select raise(abort, 'no'); end")
                              .arg(m.filesTable)));
    jobs::JobManager* w = m.open();
    touch("ready.par2");
    touch("r1");
    TimerDuringMessage handler;
    bool inTransaction = true;
    handler.timer = [&] {
        inTransaction = w->db.inTransaction();
        w->tCheck_Action();
    };
    // The handler is swapped in for this one press only, then the usual recorder is put back.
    platform::Dialogs::setHandler(&handler);
    select(w->JobList, {0});
    queue({{"new.r00", 3}}, {0});
    w->pbCopyFiles_Action();
    platform::Dialogs::setHandler(&dialogs());

    EXPECT_EQ(handler.messages, QStringList({"The change could not be saved in the Quorvane-64.sqlite database file."}));
    // The transaction must already be closed when the message shows; otherwise undoing the failed
    // add would also drop the check's change to Running.
    EXPECT_FALSE(inTransaction);
    EXPECT_EQ(jobRows(m), QStringList({"ready.par2|Running"}));
    EXPECT_EQ(rows(w->JobList), QStringList({"ready.par2|Running"}));
}
