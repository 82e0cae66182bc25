// What a good run started by the queue removes from the Downloads folder.

#include "ParFixture.h"

#include "core/DebugLog.h"

#include <QTimer>

using ParRemoval = ParFixture;

namespace {

// Lists only plain files, sorted by name with case counted, so "Other.nfo" comes before "a.bin"
// and the results can be compared with fixed lists.
QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

}  // namespace

// Each row gives the run's DoDelete, the DeleteWhenDone text and the expected timer state and
// fate. The policy text matches without regard to case, and an unknown word such as "sometimes"
// arms the timer but removes nothing.
TEST_F(ParRemoval, TheDeletePolicyDecidesWhatHappensToAFile)
{
    const struct {
        bool doDelete;
        const char* policy;
        bool timer;
        const char* fate;  // "kept", "trashed", "deleted"
    } cases[] = {
        {false, "delete", false, "kept"}, {true, "off", false, "kept"},       {true, "Off", false, "kept"},
        {true, "trash", true, "trashed"}, {true, "DELETE", true, "deleted"}, {true, "sometimes", true, "kept"},
    };
    for (const auto& c : cases) {
        // Cleared on each pass so that a run from the case before cannot hold the gate and keep
        // this run waiting.
        Code::ParJobRunning = false;
        Code::DeleteWhenDone = c.policy;
        // Empties the recorded trash so that the "trashed" check below sees only this case.
        desktop().clear();
        writeFile(inDownloads("set.par2"), "par");
        Par* w = startedRun();
        w->DoDelete = c.doDelete;
        say(w, "Loading \"set.par2\".\nRepair complete.\n");
        EXPECT_EQ(w->tDeleteFiles->isActive(), c.timer) << c.policy;
        // The interval is checked even in the cases where the timer was never started.
        EXPECT_EQ(w->tDeleteFiles->interval(), 5000);
        // The slot is called directly instead of waiting out the five seconds.
        if (c.timer)
            w->tDeleteFiles_Action();
        // The fate is worked out from what remains: the file still there means "kept", gone and in
        // the desktop's trash list means "trashed", and gone otherwise means "deleted".
        const QString fate = QFile::exists(inDownloads("set.par2")) ? "kept"
            : desktop().trashed.contains(inDownloads("set.par2")) ? "trashed"
                                                                  : "deleted";
        EXPECT_EQ(fate, c.fate) << c.policy;
        // A policy that removes nothing keeps the timer going.
        EXPECT_EQ(w->tDeleteFiles->isActive(), c.timer && QString(c.fate) == "kept") << c.policy;
        // Closed so that the next case starts from a fresh window.
        w->close();
    }
}

// The par2 report fills the lists: the loaded volume goes into Done, "a.bin.1" is the copy of the
// damaged "a.bin", and "info.nfo" is a found target. The input itself and the base-name matches
// from the queue's list go too, while "a.bin" and "b.bin" stay.
TEST_F(ParRemoval, OnePassTakesTheSetsParFilesDotOneCopiesAndAncillaryFiles)
{
    // Debug mode is needed so that the log lines checked below are written to DebugFile.
    Code::DebugOn = true;
    Code::StartDebugMode();
    Code::DeleteWhenDone = "delete";
    for (const char* name : {"set.par2", "set.vol00+01.par2", "a.bin", "a.bin.1", "b.bin", "info.nfo", "set.nfo",
                             "Other.nfo"})
        writeFile(inDownloads(name), name);
    // "SET.E02.sfv" has no file on disk, yet its entry leaves the list all the same, because the
    // base name "set" matches it without regard to case.
    Code::GlobalAncillary = {"set.nfo", "SET.E02.sfv", "Other.nfo"};
    Par* w = startedRun();
    w->DoDelete = true;
    say(w,
        "Loading \"set.par2\".\nLoaded 8 new packets\nLoading \"set.vol00+01.par2\".\n"
        "Loaded 2 new packets including 1 recovery blocks\nVerifying source files:\n"
        "Target: \"a.bin\" - damaged. Found 3 of 4 data blocks.\nTarget: \"b.bin\" - found.\n"
        "Target: \"info.nfo\" - found.\nRepair complete.\n");
    ASSERT_TRUE(w->tDeleteFiles->isActive());
    w->tDeleteFiles_Action();
    EXPECT_EQ(filesIn(downloads), (QStringList{"Other.nfo", "a.bin", "b.bin"}));
    // Only entries that do not begin with the base name stay in the queue's list.
    EXPECT_EQ(Code::GlobalAncillary, QStringList{"Other.nfo"});
    EXPECT_FALSE(w->tDeleteFiles->isActive());
    // The input set.par2 is logged as "Process started with" rather than under one of the lists.
    const QByteArray log = fileBytes(Code::DebugFile);
    for (const char* line :
         {"Par.tDeleteFiles: Executing...", "Par.DeleteParsWhenDone: Deleting from Done() array: set.vol00+01.par2",
          "Par.DeleteParsWhenDone: Deleting from DotOne() array: a.bin.1",
          "Par.DeleteParsWhenDone: Deleting from Ancillary() array: info.nfo",
          "Par.DeleteParsWhenDone: Deleting from GlobalAncillary() array: set.nfo",
          "Par.DeleteParsWhenDone: Process started with:set.par2",
          "Par.tDeleteFiles: All Par, Dot-1, and Ancillary files deleted."})
        EXPECT_TRUE(log.contains(line)) << line;
}

// The base name comes from the input once a ".par2" ending (in any case) and any ".volNN" or
// ".volNN+MM" before it are stripped. For example, "Show.S01.vol07+08.par2" gives "Show.S01",
// which takes "Show.S01.nfo" and "Show.S01E02.sfv". Inputs ending in ".vol07" or ".par" take none.
TEST_F(ParRemoval, TheSetsBaseNamePicksItsEntriesOfTheQueuesAncillaryFiles)
{
    Code::DeleteWhenDone = "delete";
    const struct {
        const char* input;
        QStringList left;
    } cases[] = {
        {"Show.S01.par2", {"Other.nfo"}},
        {"show.s01.PAR2", {"Other.nfo"}},
        {"Show.S01.vol07+08.par2", {"Other.nfo"}},
        {"Show.S01.vol07.par2", {"Other.nfo"}},
        {"Show.S01.vol07", {"Show.S01.nfo", "Show.S01E02.sfv", "Other.nfo"}},
        {"Show.S01.par", {"Show.S01.nfo", "Show.S01E02.sfv", "Other.nfo"}},
    };
    // One window is reused; the files and the list are written again at the start of each pass.
    Par* w = Par::newWindow();
    w->DoDelete = true;
    for (const auto& c : cases) {
        for (const char* name : {"Show.S01.nfo", "Show.S01E02.sfv", "Other.nfo"})
            writeFile(inDownloads(name), "x");
        Code::GlobalAncillary = {"Show.S01.nfo", "Show.S01E02.sfv", "Other.nfo"};
        w->CleanUp.input = inDownloads(c.input);
        // Called directly, with only CleanUp.input set and no run behind it.
        w->DeleteParsWhenDone();
        EXPECT_EQ(Code::GlobalAncillary, c.left) << c.input;
        // A list left with all three entries means nothing was taken, and then the files must
        // still be on disk.
        EXPECT_EQ(QFile::exists(inDownloads("Show.S01.nfo")), c.left.size() == 3) << c.input;
        EXPECT_EQ(QFile::exists(inDownloads("Show.S01E02.sfv")), c.left.size() == 3) << c.input;
        EXPECT_TRUE(QFile::exists(inDownloads("Other.nfo")));
    }
}

// The queue's PAR2 and PAR2Files tables tie each volume to its set's main file. A recorded volume
// leads to that main file, which is removed while the volume stays. An unrecorded volume such as
// "vol07" removes only itself, and "vol03+04" removes nothing.
TEST_F(ParRemoval, ARecoveryVolumeInputLeadsToTheSetsMainFileThroughTheQueue)
{
    Code::DeleteWhenDone = "delete";
    db::Database conn;
    ASSERT_TRUE(conn.open(Code::fGlobalDB));
    // The PAR2Files row is linked to its set through the id of the PAR2 row inserted just before
    // it.
    auto record = [&](const QString& main, const QString& volume) {
        conn.exec("Insert into PAR2 (NZBID, Filename) values (1, ?)", {main});
        conn.exec("Insert into PAR2Files (PAR2ID, Filename) values (?, ?)", {conn.lastInsertId(), volume});
    };
    record("Show.S01.par2", "Show.S01.vol07+08.par2");
    // The apostrophe checks that such a name still matches through the queue lookup.
    record("It's.S01.par2", "It's.S01.vol01+02.par2");
    const struct {
        const char* input;
        QStringList gone;
    } cases[] = {
        {"Show.S01.vol07+08.par2", {"Show.S01.par2"}},
        {"It's.S01.vol01+02.par2", {"It's.S01.par2"}},
        {"Show.S01.vol07.par2", {"Show.S01.vol07.par2"}},
        {"Show.S01.vol03+04.par2", {}},
        {"Show.S01.par2", {"Show.S01.par2"}},
    };
    Par* w = Par::newWindow();
    w->DoDelete = true;
    for (const auto& c : cases) {
        const QStringList all{"Show.S01.par2", "Show.S01.vol07+08.par2", "Show.S01.vol07.par2",
                              "Show.S01.vol03+04.par2", "It's.S01.par2", "It's.S01.vol01+02.par2"};
        for (const QString& name : all)
            writeFile(inDownloads(name), "x");
        w->CleanUp.input = inDownloads(c.input);
        w->DeleteParsWhenDone();
        // The expected listing is every file minus the case's removals, sorted the way filesIn
        // sorts.
        QStringList expected = all;
        for (const QString& name : c.gone)
            expected.removeAll(name);
        expected.sort();
        EXPECT_EQ(filesIn(downloads), expected) << c.input;
    }
}

// None of these names may resolve to a file: not the empty string, ".", "..", a subfolder, a "../"
// path or an absolute path. That holds also when ".1" is added for the DotOne list.
TEST_F(ParRemoval, NamesFromTheReportNeverReachBeyondTheDownloadsFolder)
{
    Code::DeleteWhenDone = "delete";
    QDir().mkpath(inDownloads("sub"));
    writeFile(inDownloads("sub/inner.bin"), "x");
    writeFile(appFolder() + "/outside.par2", "x");
    writeFile(appFolder() + "/outside.bin.1", "x");
    Par* w = Par::newWindow();
    w->DoDelete = true;
    w->CleanUp.input = inDownloads("x.par2");
    w->CleanUp.done = {"", ".", "..", "sub", "../outside.par2", appFolder() + "/outside.par2"};
    w->CleanUp.dotOne = {"../outside.bin", "sub/inner.bin"};
    w->CleanUp.ancillary = {"..", "sub"};
    // Started by hand because no verdict armed it; the pass must stop the timer even when it
    // removes nothing.
    w->tDeleteFiles->start();
    w->tDeleteFiles_Action();
    EXPECT_TRUE(QFile::exists(inDownloads("sub/inner.bin")));
    EXPECT_TRUE(QFile::exists(appFolder() + "/outside.par2"));
    EXPECT_TRUE(QFile::exists(appFolder() + "/outside.bin.1"));
    EXPECT_FALSE(w->tDeleteFiles->isActive());
}

// The clean-up works on the run whose verdict started it: neither the file
// given to the window for its next run before the first tick, nor what an
// earlier run of the window kept for a later repair, is touched.
TEST_F(ParRemoval, TheCleanUpTakesOnlyTheFilesOfTheRunWhoseVerdictStartedIt)
{
    Code::DeleteWhenDone = "delete";
    for (const char* name : {"old.par2", "set.par2", "set.vol0+1.par2"})
        writeFile(inDownloads(name), "par");
    const QString mine = testHome() + "/mine.par2";
    writeFile(mine, "the user's own");

    // A window the queue made: its first run fails, and the set's PAR file
    // stays for a later repair.
    Par* w = startedRun(inDownloads("old.par2"));
    w->DoDelete = true;
    say(w, "Loading \"old.par2\".\nYou need 2 more recovery blocks to be able to repair.\n");
    // The failed verdict must have let the gate go, or the second run would wait.
    ASSERT_FALSE(Code::ParJobRunning);
    EXPECT_FALSE(w->tDeleteFiles->isActive());

    // Its next run, on another set, ends well and starts the clean-up.
    w->fInput = inDownloads("set.par2");
    w->StartProcess();
    // The delayed launch is fired directly, and then the test waits for the shell to end before
    // the output is fed in.
    w->tDeleteOutput_Action();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->sh->hasEnded(); }, 10000));
    say(w, "Loading \"set.par2\".\nLoading \"set.vol0+1.par2\".\nRepair complete.\n");
    ASSERT_TRUE(w->tDeleteFiles->isActive());

    // Before the first tick the user drops a file of their own.
    w->pbSelectFile_DropObject({mine});
    ASSERT_EQ(w->fInput, mine);
    w->tDeleteFiles_Action();
    EXPECT_EQ(fileBytes(mine), "the user's own");
    // "set.par2" and its volume are removed, and "old.par2" from the failed first run is left.
    EXPECT_EQ(filesIn(downloads), QStringList{"old.par2"});
    EXPECT_FALSE(w->tDeleteFiles->isActive());
}

TEST_F(ParRemoval, ARunOnASetOutsideTheDownloadsFolderRemovesNothing)
{
    Code::DeleteWhenDone = "delete";
    const QString elsewhere = testHome() + "/elsewhere";
    QDir().mkpath(elsewhere);
    writeFile(elsewhere + "/set.par2", "x");
    writeFile(inDownloads("set.par2"), "x");
    Par* w = startedRun(elsewhere + "/set.par2");
    w->DoDelete = true;  // as in a window that the queue made
    say(w, "Loading \"set.par2\".\nAll files are correct, repair is not required.\n");
    // The timer is never armed, so even the same-named set.par2 inside Downloads is kept.
    EXPECT_FALSE(w->tDeleteFiles->isActive());
    EXPECT_TRUE(QFile::exists(inDownloads("set.par2")));
    EXPECT_TRUE(QFile::exists(elsewhere + "/set.par2"));
}

// Two sets whose names begin alike lie in one folder: par2 loads the PAR2
// files of both, but a good repair of "show" removes only its own PAR2
// files. The queue's finished ancillary files go by the base name alone.
TEST_F(ParRemoval, ARepairRemovesOnlyItsOwnSetsFiles)
{
    if (realPar2().isEmpty())
        GTEST_SKIP() << "par2 is not installed";
    Code::fParApp = realPar2();
    Code::DeleteWhenDone = "delete";
    // The two set names share the prefix "show", so par2 loads the PAR2 files of both.
    makeSet("show.extras", {{"c.bin", 200000}}, 20);
    makeSet("show", {{"a.bin", 300000}, {"b.bin", 200000}, {"show.nfo", 2000}}, 20);
    damage("a.bin", 1000);
    writeFile(inDownloads("showcase.nfo"), "x");
    writeFile(inDownloads("other.nfo"), "x");
    Code::GlobalAncillary = {"showcase.nfo", "show.sfv", "other.nfo"};
    writeFile(inDownloads("show.sfv"), "sums");
    // The files with "show.extras" in their names must all still be there after the clean-up.
    const QStringList others = filesIn(downloads).filter("show.extras");
    ASSERT_EQ(others.size(), 3);

    Par* w = queueRun("show.par2", false);
    ASSERT_EQ(verdictOf(w), "Repair complete.");
    // The other set's main file is in Done, yet it must survive the pass.
    ASSERT_TRUE(w->Done.contains("show.extras.par2"));
    ASSERT_TRUE(w->tDeleteFiles->isActive());
    w->tDeleteFiles_Action();
    // "showcase.nfo" begins with "show", so it leaves both the disk and the list; "show.nfo" and
    // "show.sfv" go too.
    EXPECT_EQ(filesIn(downloads), QStringList({"a.bin", "b.bin", "c.bin", "other.nfo"}) + others);
    EXPECT_EQ(Code::GlobalAncillary, QStringList{"other.nfo"});
    EXPECT_FALSE(w->tDeleteFiles->isActive());
}

// par2 (a stand-in here) repaired "Show.S01" and loaded the PAR2 file of
// "Show.S01E02" too: that file is another set's and stays, while the
// queue's finished ancillary files go by the set's base name alone.
TEST_F(ParRemoval, TheQueuesAncillaryFilesGoByTheBaseNameTheOtherSetsParFilesStay)
{
    // A script that prints a fixed report, so no par2 is needed.
    Code::fParApp = executable("par2-stand-in",
                               "printf 'Loading \"Show.S01.par2\".\\nLoaded 4 new packets\\n"
                               "Loading \"Show.S01E02.par2\".\\nLoaded 4 new packets\\n"
                               "Verifying source files:\\nTarget: \"ep01.mkv\" - found.\\n"
                               "All files are correct, repair is not required.\\n'\n");
    Code::DeleteWhenDone = "delete";
    for (const char* name : {"Show.S01.par2", "Show.S01E02.par2", "ep01.mkv", "Show.S01.nfo", "Show.S01E02.sfv",
                             "Other.nfo"})
        writeFile(inDownloads(name), "x");
    Code::GlobalAncillary = {"Show.S01.nfo", "Show.S01E02.sfv", "Other.nfo"};

    Par* w = queueRun("Show.S01.par2", false);
    ASSERT_EQ(verdictOf(w), "All files are correct, repair is not required.");
    ASSERT_TRUE(w->tDeleteFiles->isActive());
    w->tDeleteFiles_Action();
    // "Show.S01E02.par2" was loaded but belongs to another set and stays; "Show.S01E02.sfv" goes
    // because it begins with the base name.
    EXPECT_EQ(filesIn(downloads), (QStringList{"Other.nfo", "Show.S01E02.par2", "ep01.mkv"}));
    EXPECT_EQ(Code::GlobalAncillary, QStringList{"Other.nfo"});
    EXPECT_FALSE(w->tDeleteFiles->isActive());
}
