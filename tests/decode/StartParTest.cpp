// What a completed file starts: a PAR2 set's repair once its files are
// present, or, once the whole queue is present, a repair, an extraction or
// the Downloads folder.

#include "DecodeFixtures.h"

#include "app/App.h"
#include "postprocess/Unfinished.h"
#include "postprocess/jobs/ParJob.h"
#include "postprocess/par/Par.h"
#include "postprocess/rar/Rar.h"
#include "queue/PostProcessNames.h"

namespace {

using fx::windowsOf;

class StartParTest : public DecodeTest {
protected:
    // A PAR2 set "movie.par2" of the NZB: a two-volume archive and an .nfo,
    // all queued; PAR2Files as the index reading leaves it.
    void SetUp() override
    {
        DecodeTest::SetUp();
        nzb = addNzb("n.nzb");
        for (const char* name : members)
            addFile(nzb, name, segments(1, name));
        addFile(nzb, "movie.par2", segments(1, "idx"));
        conn.exec("Insert into PAR2 (NZBID, Filename) values (?, 'movie.par2')", {nzb});
        set = conn.lastInsertId();
        for (const char* name : members)
            conn.exec("Insert into PAR2Files (PAR2ID, Filename) values (?, ?)", {set, QString(name)});
    }
    bool setFlagged()
    {
        return conn.first("Select Done from PAR2 where ID=?", {set}).text("Done") == "y"
            && conn.first("Select count(*) as n from PAR2Files where PAR2ID=? and Done='y'", {set}).integer("n") == 3;
    }

    const std::vector<const char*> members{"movie.part01.rar", "movie.part02.rar", "movie.nfo"};
    qint64 nzb = 0;
    qint64 set = 0;
};

}  // namespace

TEST(PostProcessNames, FirstVolumesAndParFiles)
{
    for (const char* name : {"film.part1.rar", "film.part01.rar", "film.PART001.RAR", "film.rar"})
        EXPECT_TRUE(PostProcessNames::IsFirstVolume(name)) << name;
    for (const char* name : {"film.part02.rar", "film.part.rar", "film.r00", "film.part11.rar"})
        EXPECT_FALSE(PostProcessNames::IsFirstVolume(name)) << name;
    for (const char* name : {"a.par", "a.PAR2", "a.vol03+04.par2"})
        EXPECT_TRUE(PostProcessNames::IsParFile(name)) << name;
    EXPECT_FALSE(PostProcessNames::IsParFile("a.p01"));
}

// The last member completes after the index: the member branch starts the
// repair on the index with the first volume, and flags the set. The .nfo
// (ancillary) is never waited for.
TEST_F(StartParTest, TheLastMemberStartsTheSetsRepair)
{
    Queue* q = queue();
    touchDownload("movie.par2");
    q->StartPar("movie.par2", nzb);  // the index first: its members are missing
    EXPECT_TRUE(debugLog().contains("Queue.StartPar#1: File not done yet: movie.part01.rar"));
    EXPECT_TRUE(windowsOf<Par>().empty());

    touchDownload("movie.part01.rar");
    q->StartPar("movie.part01.rar", nzb);
    EXPECT_TRUE(debugLog().contains("Queue.StartPar#2: File not done yet: movie.part02.rar"));
    EXPECT_TRUE(windowsOf<Par>().empty());

    touchDownload("movie.part02.rar");
    q->StartPar("movie.part02.rar", nzb);
    const std::vector<Par*> pars = windowsOf<Par>();
    ASSERT_EQ(pars.size(), 1u);
    EXPECT_EQ(pars[0]->fInput, downloads("movie.par2"));
    EXPECT_EQ(pars[0]->fRAR, downloads("movie.part01.rar"));
    EXPECT_EQ(pars[0]->FixPath, 2);
    EXPECT_TRUE(pars[0]->DoDelete);
    EXPECT_TRUE(pars[0]->OpenDownloadsFolder);
    EXPECT_TRUE(pars[0]->isVisible());
    EXPECT_TRUE(setFlagged());
    EXPECT_TRUE(debugLog().contains("Queue.StartPar#2: Calling StartParAndFlag with:movie.par2"));
    EXPECT_FALSE(q->db.inTransaction());

    touchDownload("movie.nfo");
    // Flagged: a member completed again goes on to the whole-queue step,
    // which finds every file present and starts a PAR window on the queue's
    // first PAR file.
    q->StartPar("movie.part02.rar", nzb);
    EXPECT_EQ(windowsOf<Par>().size(), 2u);
    EXPECT_TRUE(debugLog().contains("Queue.StartPar: Starting PAR with file:movie.par2"));
}

// The index completes last: the index branch starts the repair.
TEST_F(StartParTest, TheIndexCompletingLastStartsTheRepair)
{
    Queue* q = queue();
    touchDownload("movie.part01.rar");
    touchDownload("movie.part02.rar");
    touchDownload("movie.par2");
    q->StartPar("movie.par2", nzb);
    ASSERT_EQ(windowsOf<Par>().size(), 1u);
    EXPECT_TRUE(setFlagged());
    EXPECT_TRUE(debugLog().contains("Queue.StartPar#1: Calling StartParAndFlag with:movie.par2"));
}

// A repair of the set cut short and taken up at the start waits for its
// turn: completing files start no second run of the set beside it.
TEST_F(StartParTest, ARepairTakenUpAtTheStartIsNotStartedAgain)
{
    Queue* q = queue();
    for (const char* name : {"movie.part01.rar", "movie.part02.rar", "movie.nfo", "movie.par2"})
        touchDownload(name);
    Unfinished::Add(Unfinished::kPar, downloads("movie.par2"));
    Code::ParJobRunning = true;  // another run holds the gate
    App::instance()->ResumeUnfinished();
    ASSERT_EQ(windowsOf<Par>().size(), 1u);

    q->StartPar("movie.par2", nzb);
    EXPECT_TRUE(setFlagged());
    q->StartPar("movie.part02.rar", nzb);
    EXPECT_EQ(windowsOf<Par>().size(), 1u);
    Code::ParJobRunning = false;
}

TEST_F(StartParTest, AnOpenJobManagerOnlyChecksItsJobs)
{
    Queue* q = queue();
    for (const char* name : {"movie.part01.rar", "movie.part02.rar", "movie.par2"})
        touchDownload(name);
    ParJob::instance();
    q->StartPar("movie.par2", nzb);
    EXPECT_TRUE(windowsOf<Par>().empty());
    EXPECT_FALSE(setFlagged());
    EXPECT_TRUE(debugLog().contains("Queue.StartPar: Exiting: job window open."));
}

// With every queued file present and no set to start, the whole queue
// decides: a PAR file, else a first volume, else the Downloads folder.
TEST_F(StartParTest, TheWholeQueueStep)
{
    conn.exec("Delete from PAR2Files");
    conn.exec("Delete from PAR2");
    conn.exec("Delete from NZBFiles");
    addFile(nzb, "show.vol00+01.par2", segments(1, "v"));
    addFile(nzb, "show.rar", segments(1, "r"));
    addFile(nzb, "show.par2", segments(1, "p"));
    for (const char* name : {"show.vol00+01.par2", "show.rar", "show.par2"})
        touchDownload(name);
    Queue* q = queue();
    q->StartPar("show.rar", nzb);
    std::vector<Par*> pars = windowsOf<Par>();
    ASSERT_EQ(pars.size(), 1u);
    EXPECT_EQ(pars[0]->fInput, downloads("show.vol00+01.par2"));  // the table's first PAR file
    EXPECT_EQ(pars[0]->fRAR, downloads("show.rar"));

    // No PAR file: the archive's first volume is extracted.
    conn.exec("Delete from NZBFiles where Filename like '%par2'");
    q->StartPar("show.rar", nzb);
    const std::vector<Rar*> rars = windowsOf<Rar>();
    ASSERT_EQ(rars.size(), 1u);
    EXPECT_EQ(rars[0]->fInput, downloads("show.rar"));
    EXPECT_EQ(rars[0]->FixPath, 2);
    EXPECT_TRUE(rars[0]->DoDelete);
    EXPECT_TRUE(rars[0]->OpenDownloadsFolder);
    EXPECT_TRUE(debugLog().contains("Queue.StartPar: Starting RAR with file:show.rar"));

    // Neither: the Downloads folder is opened.
    conn.exec("Delete from NZBFiles");
    addFile(nzb, "notes.txt", segments(1, "n"));
    touchDownload("notes.txt");
    q->StartPar("notes.txt", nzb);
    EXPECT_EQ(desktop().folders, QStringList{Code::fDownloads.get()});
    EXPECT_TRUE(debugLog().contains("Queue.StartPar: All done. Opening Downloads folder."));

    // A queued file missing: nothing at all.
    addFile(nzb, "later.bin", segments(1, "l"));
    q->StartPar("notes.txt", nzb);
    EXPECT_EQ(desktop().folders.size(), 1);
    EXPECT_EQ(windowsOf<Par>().size(), 1u);
}

// A file finished once and taken away since is not waited for when it
// belongs to another NZB: a later release without a PAR2 set is still
// extracted. One of the completing file's own NZB is waited for, and a
// value that proves nothing is no record of a finish.
TEST_F(StartParTest, AFinishedFileTakenAwayHoldsBackOnlyItsOwnNzb)
{
    conn.exec("Delete from PAR2Files");
    conn.exec("Delete from PAR2");
    conn.exec("Delete from NZBFiles");
    const qint64 earlier = addFile(nzb, "earlier.mkv", segments(1, "e"));
    const qint64 later = addNzb("later.nzb");
    addFile(later, "later.rar", segments(1, "l"));
    touchDownload("later.rar");
    Queue* q = queue();

    struct Case {
        const char* name;
        QVariant value;
        qint64 completing;  // the completed file's NZB
        size_t rars;
    } cases[] = {
        {"done, another NZB", fx::valueOf("earlier"), later, 1},
        {"done, the same NZB", fx::valueOf("earlier"), nzb, 0},
        {"not done", "none", later, 0},
        {"no hash", "-0", later, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = windowsOf<Rar>().size();
        conn.exec("Update NZBFiles Set MD5hash16=? where ID=?", {c.value, earlier});
        q->StartPar("later.rar", c.completing);
        EXPECT_EQ(windowsOf<Rar>().size(), before + c.rars);
    }
}

// What still stands of a release one of whose finished files was taken away
// is not that release to repair or extract again: the later release's own
// archive is extracted.
TEST_F(StartParTest, WhatStandsOfAReleaseTakenAwayIsNotStartedAgain)
{
    for (const char* leftOver : {"earlier.par2", "earlier.rar"}) {
        SCOPED_TRACE(leftOver);
        conn.exec("Delete from PAR2Files");
        conn.exec("Delete from PAR2");
        conn.exec("Delete from NZBFiles");
        const qint64 gone = addFile(nzb, "earlier.mkv", segments(1, "e"));
        const qint64 stays = addFile(nzb, leftOver, segments(1, "s"));
        conn.exec("Update NZBFiles Set MD5hash16=? where ID=?", {fx::valueOf("earlier"), gone});
        conn.exec("Update NZBFiles Set MD5hash16=? where ID=?", {fx::valueOf("left"), stays});
        touchDownload(leftOver);
        const qint64 later = addNzb(QStringLiteral("later-%1.nzb").arg(leftOver));
        addFile(later, "later.rar", segments(1, "l"));
        touchDownload("later.rar");
        const size_t rars = windowsOf<Rar>().size();
        queue()->StartPar("later.rar", later);
        EXPECT_TRUE(windowsOf<Par>().empty());
        EXPECT_EQ(windowsOf<Rar>().size(), rars + 1);
        for (const Rar* rar : windowsOf<Rar>())
            EXPECT_EQ(QFileInfo(rar->fInput).fileName(), "later.rar");
        QFile::remove(Code::fDownloads.get() + "/" + leftOver);
    }
}
