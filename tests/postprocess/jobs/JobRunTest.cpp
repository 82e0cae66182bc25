// The start of ready jobs in PAR and RAR windows, and the verdicts those
// windows report back.

#include "JobFixture.h"

#include "app/App.h"
#include "platform/ToolRunner.h"
#include "postprocess/Unfinished.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

namespace {

// The input files of the run windows a manager of this kind started,
// sorted.
QStringList startedInputs(const Manager& m)
{
    QStringList out;
    if (QString(m.word) == "Par") {
        for (Par* w : runWindows<Par>())
            out << QFileInfo(w->fInput).fileName();
    } else {
        for (Rar* w : runWindows<Rar>())
            out << QFileInfo(w->fInput).fileName();
    }
    out.sort();
    return out;
}

QObject* runWindowFor(const Manager& m, const QString& name)
{
    if (QString(m.word) == "Par") {
        for (Par* w : runWindows<Par>())
            if (QFileInfo(w->fInput).fileName() == name)
                return w;
    } else {
        for (Rar* w : runWindows<Rar>())
            if (QFileInfo(w->fInput).fileName() == name)
                return w;
    }
    return nullptr;
}

void reportFrom(const Manager& m, jobs::JobManager* w, QObject* reporter, const QString& state)
{
    if (QString(m.word) == "Par")
        static_cast<ParJob*>(w)->ParWindowDone(state, qobject_cast<Par*>(reporter));
    else
        static_cast<RarJob*>(w)->RarWindowDone(state, qobject_cast<Rar*>(reporter));
}

}  // namespace

TEST_P(BothManagers, EachCheckStartsTheUppermostReadyWaitingJob)
{
    const Manager& m = GetParam();
    const struct {
        const char* name;
        const char* state;
        bool ownPresent;
        QStringList present, missing;
    } jobsInTable[] = {
        {"done.par2", "Complete", true, {"d1"}, {}},
        {"bad.par2", "Problem", true, {"d2"}, {}},
        {"running.par2", "Running", true, {"r1"}, {}},
        {"nofiles.par2", "Waiting", true, {}, {}},
        {"missing.par2", "Waiting", true, {"m1"}, {"m2"}},
        {"noown.par2", "Waiting", false, {"n1"}, {}},
        {"ready1.par2", "waiting", true, {"a1", "a2"}, {}},
        {"ready2.par2", "Waiting", true, {"b1"}, {}},
    };
    for (const auto& j : jobsInTable) {
        const qint64 id = addJob(m, j.name, j.state);
        if (j.ownPresent)
            touch(j.name);
        for (const QString& f : j.present) {
            addFile(m, id, f);
            touch(f);
        }
        for (const QString& f : j.missing)
            addFile(m, id, f);
    }
    touch("../outside");  // not a child of the Downloads folder
    const qint64 outside = addJob(m, "escape.par2", "Waiting");
    touch("escape.par2");
    addFile(m, outside, "../outside");

    // Opening checks once.
    jobs::JobManager* w = m.open();
    EXPECT_EQ(startedInputs(m), QStringList({"ready1.par2"}));
    EXPECT_EQ(w->JobList->topLevelItem(6)->text(1), "Running");
    EXPECT_EQ(jobRows(m)[6], "ready1.par2|Running");

    w->tCheck_Action();
    EXPECT_EQ(startedInputs(m), QStringList({"ready1.par2", "ready2.par2"}));
    w->tCheck_Action();
    w->CheckFiles();
    EXPECT_EQ(startedInputs(m).size(), 2);
    EXPECT_EQ(rows(w->JobList),
              QStringList({"done.par2|Complete", "bad.par2|Problem", "running.par2|Running", "nofiles.par2|Waiting",
                           "missing.par2|Waiting", "noown.par2|Waiting", "ready1.par2|Running", "ready2.par2|Running",
                           "escape.par2|Waiting"}));
    EXPECT_EQ(jobRows(m), rows(w->JobList));

    // The missing file arrives: the next check starts that job.
    touch("m2");
    w->CheckFiles();
    EXPECT_EQ(startedInputs(m).size(), 3);
    EXPECT_EQ(w->JobList->topLevelItem(4)->text(1), "Running");
    EXPECT_TRUE(dialogs().messages.isEmpty());
}

TEST_P(BothManagers, RunsStartWithTheJobsFileAndNeverRemoveFiles)
{
    const Manager& m = GetParam();
    const qint64 id = addJob(m, "set.par2", "Waiting");
    for (const char* f : {"set.vol00+01.par2", "x.part01.rar", "x.part02.rar"}) {
        addFile(m, id, f);
        touch(f);
    }
    touch("set.par2");
    m.open();
    if (QString(m.word) == "Par") {
        const QList<Par*> started = runWindows<Par>();
        ASSERT_EQ(started.size(), 1);
        EXPECT_EQ(started[0]->fInput, inDownloads("set.par2"));
        EXPECT_EQ(started[0]->fRAR, inDownloads("x.part01.rar"));
        EXPECT_EQ(started[0]->FixPath, 2);
        EXPECT_TRUE(started[0]->OpenDownloadsFolder);
        EXPECT_FALSE(started[0]->DoDelete);
        // Another run holds par2: the window waits for its turn.
        EXPECT_TRUE(started[0]->tWait->isActive());
    } else {
        const QList<Rar*> started = runWindows<Rar>();
        ASSERT_EQ(started.size(), 1);
        EXPECT_EQ(started[0]->fInput, inDownloads("set.par2"));
        EXPECT_EQ(started[0]->FixPath, 2);
        EXPECT_TRUE(started[0]->OpenDownloadsFolder);
        EXPECT_FALSE(started[0]->DoDelete);
    }
}

TEST(FirstRarVolume, IsTheFirstFurtherFileThatOpensAnArchive)
{
    const struct {
        QStringList files;
        QString first;
    } cases[] = {
        {{"x.part01.rar", "x.part02.rar"}, "x.part01.rar"},
        {{"x.part02.rar", "x.part01.rar"}, "x.part01.rar"},
        {{"x.rar", "x.r00"}, "x.rar"},
        {{"x.r00", "x.rar"}, "x.rar"},
        {{"x.part2.rar"}, ""},
        {{"my.party.rar"}, ""},
        {{"X.PART1.RAR"}, "X.PART1.RAR"},
        {{"y.part001.rar"}, "y.part001.rar"},
        {{"b.rar", "a.part1.rar"}, "b.rar"},
        {{"a.sfv", "a.nfo"}, ""},
        {{"/d/x.part1.rar.par2", "/d/x.part1.rar"}, "/d/x.part1.rar"},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParJob::FirstRarVolume(c.files), c.first) << c.files.join(", ").toStdString();
}

TEST_F(JobFixture, ARunsFirstRarVolumeComesFromItsOwnFilesOnly)
{
    const qint64 notReady = addJob(kParManager, "a.par2", "Waiting");
    touch("a.par2");
    addFile(kParManager, notReady, "a.part1.rar");
    touch("a.part1.rar");
    addFile(kParManager, notReady, "a.part2.rar");  // missing
    const qint64 ready = addJob(kParManager, "b.par2", "Waiting");
    touch("b.par2");
    addFile(kParManager, ready, "b.vol1.par2");
    touch("b.vol1.par2");
    ParJob::instance();
    const QList<Par*> started = runWindows<Par>();
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0]->fInput, inDownloads("b.par2"));
    EXPECT_EQ(started[0]->fRAR, "");
}

// Two jobs run at once when the lower one was started first: each report
// goes to the job its window was started for.
TEST_P(BothManagers, AReportGoesToTheJobItsWindowWasStartedFor)
{
    const Manager& m = GetParam();
    const qint64 upper = addJob(m, "upper.par2", "Waiting");
    const qint64 lower = addJob(m, "lower.par2", "Waiting");
    for (const char* f : {"upper.par2", "lower.par2", "l1"})
        touch(f);
    addFile(m, upper, "u1");
    addFile(m, lower, "l1");
    jobs::JobManager* w = m.open();  // starts the lower job
    touch("u1");
    w->CheckFiles();  // and now the upper one
    ASSERT_EQ(rows(w->JobList), QStringList({"upper.par2|Running", "lower.par2|Running"}));

    select(w->JobList, {0});
    reportFrom(m, w, runWindowFor(m, "lower.par2"), "Complete");
    EXPECT_EQ(rows(w->JobList), QStringList({"upper.par2|Running", "lower.par2|Complete"}));
    EXPECT_EQ(jobRows(m), rows(w->JobList));
    // The reported job's files are shown, and no job is selected.
    EXPECT_EQ(rows(w->FilesList), QStringList({"l1"}));
    EXPECT_EQ(jobs::selectedIndex(w->JobList), -1);

    // The same window reporting again (a run the user started in it) is a
    // run of no job: it goes to a running job no window works on, and there
    // is none.
    reportFrom(m, w, runWindowFor(m, "lower.par2"), "Problem");
    EXPECT_EQ(rows(w->JobList), QStringList({"upper.par2|Running", "lower.par2|Complete"}));

    reportFrom(m, w, runWindowFor(m, "upper.par2"), "Problem");
    EXPECT_EQ(rows(w->JobList), QStringList({"upper.par2|Problem", "lower.par2|Complete"}));
    EXPECT_EQ(jobRows(m), rows(w->JobList));
    EXPECT_EQ(rows(w->FilesList), QStringList({"u1"}));
}

TEST_P(BothManagers, AReportOfAnotherWindowGoesToTheFirstRunningJobNoWindowWorksOn)
{
    const Manager& m = GetParam();
    const qint64 tied = addJob(m, "tied.par2", "Waiting");
    addJob(m, "stale.par2", "Running");  // its window is gone
    touch("tied.par2");
    touch("t1");
    addFile(m, tied, "t1");
    jobs::JobManager* w = m.open();
    ASSERT_EQ(rows(w->JobList), QStringList({"tied.par2|Running", "stale.par2|Running"}));

    // A window the user started in the tool's own menu.
    QObject* own = QString(m.word) == "Par" ? static_cast<QObject*>(Par::newWindow()) : new Rar();
    reportFrom(m, w, own, "Complete");
    EXPECT_EQ(rows(w->JobList), QStringList({"tied.par2|Running", "stale.par2|Complete"}));
    delete own;

    // A report whose window is not known goes to the first running job.
    m.report(w, "Problem");
    EXPECT_EQ(rows(w->JobList), QStringList({"tied.par2|Problem", "stale.par2|Complete"}));
    EXPECT_EQ(jobRows(m), rows(w->JobList));
}

TEST_P(BothManagers, AReportWithNoRunningJobChangesNoRowAndStillStartsTheNextJob)
{
    const Manager& m = GetParam();
    const qint64 job = addJob(m, "a.par2", "Waiting");
    addFile(m, job, "a1");
    addJob(m, "done.par2", "Complete");
    jobs::JobManager* w = m.open();
    ASSERT_TRUE(startedInputs(m).isEmpty());
    touch("a.par2");
    touch("a1");
    select(w->JobList, {1});
    m.report(w, "Problem");
    EXPECT_EQ(rows(w->JobList), QStringList({"a.par2|Running", "done.par2|Complete"}));
    EXPECT_EQ(startedInputs(m), QStringList({"a.par2"}));
    EXPECT_EQ(jobs::selectedIndex(w->JobList), 1);
}

// A job deleted while its run goes on: the run's report belongs to no job,
// not even to a new job that was given the deleted job's ID.
TEST_P(BothManagers, TheReportOfADeletedJobsRunChangesNoRow)
{
    const Manager& m = GetParam();
    addJob(m, "first.par2", "Running");
    const qint64 job = addJob(m, "gone.par2", "Waiting");
    touch("gone.par2");
    touch("g1");
    addFile(m, job, "g1");
    jobs::JobManager* w = m.open();
    QObject* run = runWindowFor(m, "gone.par2");
    ASSERT_TRUE(run);
    select(w->JobList, {1});
    m.deleteJob(w);

    queue({{"new.par2", 5}}, {0});
    m.makeJob(w);
    ASSERT_EQ(jobs::rowID(w->JobList->topLevelItem(1)), QString::number(job));  // the ID again
    conn.exec(QString("Update %1 Set State='Running'").arg(m.jobTable));
    w->JobList->topLevelItem(1)->setText(1, "Running");

    reportFrom(m, w, run, "Complete");
    EXPECT_EQ(rows(w->JobList), QStringList({"first.par2|Running", "new.par2|Running"}));
    EXPECT_EQ(jobRows(m), rows(w->JobList));
}

TEST_P(BothManagers, AReopenedManagerShowsTheRunningJobWithoutStartingItAgain)
{
    const Manager& m = GetParam();
    const qint64 job = addJob(m, "a.par2", "Waiting");
    addFile(m, job, "a1");
    touch("a.par2");
    touch("a1");
    closeNow(m.open());
    ASSERT_EQ(startedInputs(m).size(), 1);
    QObject* run = runWindowFor(m, "a.par2");
    jobs::JobManager* w = m.open();
    EXPECT_EQ(rows(w->JobList), QStringList({"a.par2|Running"}));
    EXPECT_EQ(startedInputs(m).size(), 1);
    // The run ends now, and is recorded.
    reportFrom(m, w, run, "Complete");
    EXPECT_EQ(jobRows(m), QStringList({"a.par2|Complete"}));
}

// The state goes to the table before the run starts; a job whose state
// cannot be stored is left waiting and not started.
TEST_P(BothManagers, AJobWhoseStateCannotBeStoredIsNotStarted)
{
    const Manager& m = GetParam();
    const qint64 job = addJob(m, "a.par2", "Waiting");
    addFile(m, job, "a1");
    touch("a.par2");
    touch("a1");
    ASSERT_TRUE(conn.exec(QString("Create trigger Refuse before update on %1 begin select raise(abort, 'no'); end")
                              .arg(m.jobTable)));
    jobs::JobManager* w = m.open();
    EXPECT_EQ(rows(w->JobList), QStringList({"a.par2|Waiting"}));
    EXPECT_TRUE(startedInputs(m).isEmpty());
    EXPECT_FALSE(w->db.inTransaction());
}

TEST_P(BothManagers, WithoutADownloadsFolderNoJobIsReady)
{
    const Manager& m = GetParam();
    const qint64 job = addJob(m, "a.par2", "Waiting");
    addFile(m, job, "a1");
    touch("a.par2");
    touch("a1");
    Code::fDownloads.clear();
    jobs::JobManager* w = m.open();
    EXPECT_EQ(rows(w->JobList), QStringList({"a.par2|Waiting"}));
    EXPECT_TRUE(startedInputs(m).isEmpty());
}

// Whole jobs through real tool windows. The lower job starts first; the
// upper one becomes ready while it runs and waits for its turn. The ending
// run's verdict goes to the lower job although the upper one reads
// "Running" too, and no file is removed although the delete setting says
// delete.
TEST_F(JobFixture, APar2RunReportsItsVerdictToItsOwnJob)
{
    const qint64 upper = addJob(kParManager, "two.par2", "Waiting");
    const qint64 lower = addJob(kParManager, "one.par2", "Waiting");
    for (const char* f : {"one.par2", "one.part1.rar", "two.par2"})
        touch(f);
    addFile(kParManager, lower, "one.part1.rar");
    addFile(kParManager, upper, "two.vol0.par2");
    Code::ParJobRunning = false;
    ParJob* jobs = ParJob::instance();
    auto* run = qobject_cast<Par*>(runWindowFor(kParManager, "one.par2"));
    ASSERT_TRUE(run);
    ASSERT_TRUE(Code::ParJobRunning);
    touch("two.vol0.par2");
    jobs->CheckFiles();
    auto* next = qobject_cast<Par*>(runWindowFor(kParManager, "two.par2"));
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->tWait->isActive());
    EXPECT_EQ(next->stStatus->text(),
              "Waiting for previous Par window to finish. If there isn't another Par window working, click Start.");

    run->tDeleteOutput_Action();
    ASSERT_TRUE(QTest::qWaitFor([&] { return run->sh->hasEnded(); }, 10000));
    {
        QFile out(Code::AppDataFolder + "/unPar.txt");
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Append));
        out.write("Repair complete.\n");
    }
    run->tPar_Action();

    EXPECT_EQ(rows(jobs->JobList), QStringList({"two.par2|Running", "one.par2|Complete"}));
    EXPECT_EQ(jobRows(kParManager), rows(jobs->JobList));
    EXPECT_FALSE(Code::ParJobRunning);  // the waiting window's turn
    // The repair's archive is extracted by a window that keeps its volumes.
    const QList<Rar*> rars = runWindows<Rar>();
    ASSERT_EQ(rars.size(), 1);
    EXPECT_EQ(rars[0]->fInput, inDownloads("one.part1.rar"));
    EXPECT_FALSE(rars[0]->DoDelete);
    EXPECT_FALSE(run->tDeleteFiles->isActive());
    for (const char* f : {"one.par2", "one.part1.rar"})
        EXPECT_TRUE(QFile::exists(inDownloads(f))) << f;
}

TEST_F(JobFixture, AnUnrarRunReportsItsOutcomeToItsOwnJob)
{
    const qint64 upper = addJob(kRarManager, "two.rar", "Waiting");
    const qint64 lower = addJob(kRarManager, "one.rar", "Waiting");
    for (const char* f : {"one.rar", "one.r00", "two.rar"})
        touch(f);
    addFile(kRarManager, lower, "one.r00");
    addFile(kRarManager, upper, "two.r00");
    Code::RarJobRunning = false;
    Code::fRarApp = QStringLiteral("/bin/true");
    RarJob* jobs = RarJob::instance();
    auto* run = qobject_cast<Rar*>(runWindowFor(kRarManager, "one.rar"));
    ASSERT_TRUE(run);
    touch("two.r00");
    jobs->CheckFiles();
    auto* next = qobject_cast<Rar*>(runWindowFor(kRarManager, "two.rar"));
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->tWait->isActive());

    run->tDeleteOutput_Action();
    ASSERT_TRUE(QTest::qWaitFor([&] { return run->sh->hasEnded(); }, 10000));
    {
        QFile out(Code::AppDataFolder + "/unRar.txt");
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Append));
        out.write("Extracting from " + inDownloads("one.rar").toUtf8() + "\n\nAll OK\n");
    }
    run->tRar_Action();

    EXPECT_EQ(rows(jobs->JobList), QStringList({"two.rar|Running", "one.rar|Complete"}));
    EXPECT_EQ(jobRows(kRarManager), rows(jobs->JobList));
    EXPECT_FALSE(run->tDeleteFiles->isActive());
    for (const char* f : {"one.rar", "one.r00"})
        EXPECT_TRUE(QFile::exists(inDownloads(f))) << f;
}

// A job's run cut short by the quit is taken up once at the next start: by
// the job list, which the start sets back to "Waiting", and not by the
// record of unfinished runs beside it. A run whose job is gone by then is
// left to the record.
TEST_P(BothManagers, ARunCutShortIsTakenUpOnceByItsJobList)
{
    const Manager& m = GetParam();
    const bool par = QString(m.word) == "Par";
    const QString own = par ? "one.par2" : "one.rar";
    const QString further = par ? "one.vol0+1.par2" : "one.r00";
    const qint64 job = addJob(m, own, "Waiting");
    addFile(m, job, further);
    touch(own);
    touch(further);
    Code::fRarApp = QStringLiteral("/bin/true");
    *(par ? &Code::ParJobRunning : &Code::RarJobRunning) = false;
    m.open();
    QObject* run = runWindowFor(m, own);
    ASSERT_TRUE(run);
    if (par)
        qobject_cast<Par*>(run)->tDeleteOutput_Action();
    else
        qobject_cast<Rar*>(run)->tDeleteOutput_Action();
    ASSERT_EQ(Unfinished::All().size(), 1u);
    EXPECT_EQ(Unfinished::All()[0].job, QString("%1 %2").arg(m.jobTable).arg(job));

    // File > Exit during the run; then the next start, with the manager
    // open as it starts.
    App::instance()->Quit(0);
    endToolWindows();
    EXPECT_EQ(jobRows(m), QStringList{own + "|Running"});
    startApp();
    downloads = useDownloadsFolder();
    Code::ParJobRunning = false;
    Code::RarJobRunning = false;
    m.open();
    QTest::qWait(50);  // the start takes up what is on record
    EXPECT_EQ(startedInputs(m), QStringList{own});
    EXPECT_EQ(jobRows(m), QStringList{own + "|Running"});

    // A record whose job has been deleted since is taken up by the record.
    endToolWindows();
    ASSERT_EQ(Unfinished::All().size(), 1u);
    ASSERT_TRUE(conn.exec(QStringLiteral("Delete from %1").arg(m.jobTable)));
    *(par ? &Code::ParJobRunning : &Code::RarJobRunning) = true;
    App::instance()->ResumeUnfinished();
    EXPECT_EQ(startedInputs(m), QStringList{own});
}

// Who takes up a job's run on record: its job list while the job waits,
// nobody once the job has ended (the record goes), the record when the job
// is gone, also when a later job of another file has taken its id.
TEST_P(BothManagers, TheJobListTakesUpOnlyItsOwnJobsRun)
{
    const Manager& m = GetParam();
    const QString own = QString(m.word) == "Par" ? "one.par2" : "one.rar";
    const QString tool = QString(m.word) == "Par" ? Unfinished::kPar : Unfinished::kRar;
    struct Case {
        const char* name;   // the job's file under the run's job id; "" no job
        const char* state;
        bool takenUp;       // by the job list
        bool kept;          // the record stays
    } cases[] = {
        {"own", "Waiting", true, true},
        {"own", "Running", true, true},
        {"own", "Complete", true, false},
        {"own", "Problem", true, false},
        {"", "", false, true},
        {"two.bin", "Waiting", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.state);
        ASSERT_TRUE(conn.exec(QStringLiteral("Delete from %1").arg(m.jobTable)));
        qint64 job = 7;
        if (*c.name)
            job = addJob(m, QString(c.name) == "own" ? own : QString(c.name), c.state);
        qint64 id = 0;
        {
            const Unfinished::JobOfLaunch launch(QStringLiteral("%1 %2").arg(m.jobTable).arg(job));
            id = Unfinished::Add(tool, inDownloads(own));
        }
        ASSERT_NE(id, 0);
        const std::optional<Unfinished::Run> run = Unfinished::Find(id);
        ASSERT_TRUE(run);
        EXPECT_EQ(jobs::JobListTakesUp(*run), c.takenUp);
        EXPECT_EQ(Unfinished::Find(id).has_value(), c.kept);
        Unfinished::Remove(id);
    }

    // The user's own run of the job's file, cut short in its turn, leaves
    // the run with the job list that still waits to take it up.
    ASSERT_TRUE(conn.exec(QStringLiteral("Delete from %1").arg(m.jobTable)));
    const qint64 job = addJob(m, own, "Waiting");
    qint64 id = 0;
    {
        const Unfinished::JobOfLaunch launch(QStringLiteral("%1 %2").arg(m.jobTable).arg(job));
        id = Unfinished::Add(tool, inDownloads(own));
    }
    bool known = false;
    EXPECT_EQ(Unfinished::Add(tool, inDownloads(own), QString(), {}, &known), id);
    EXPECT_TRUE(known);
    EXPECT_TRUE(jobs::JobListTakesUp(*Unfinished::Find(id)));
}
