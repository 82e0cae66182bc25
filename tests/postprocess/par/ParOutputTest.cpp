// How the PAR window reads par2's report: its phases, rows, name lists,
// progress, remaining time and verdicts, from lines as par2 0.8 writes them.

#include "ParFixture.h"

#include "postprocess/jobs/ParJob.h"
#include "postprocess/rar/Rar.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// Text of the first two columns of each top-level row, in list order.
QList<QStringList> rows(const QTreeWidget* list)
{
    QList<QStringList> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << QStringList{list->topLevelItem(i)->text(0), list->topLevelItem(i)->text(1)};
    return out;
}

// The Rar windows that a PAR run has opened: every top-level Rar except the one `Rar::existing()`
// returns.
QList<Rar*> rarRunWindows()
{
    QList<Rar*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* r = qobject_cast<Rar*>(w); r && r != Rar::existing())
            found << r;
    return found;
}

}  // namespace

using ParOutput = ParFixture;

TEST_F(ParOutput, FollowsPar2ThroughItsPhases)
{
    Par* w = startedRun();
    // Each line is fed alone, then the parse mode, bar and status are checked. "Loading: 52.3%"
    // gives 52 because the fraction is dropped. "Loaded" sets 100, and the next "Loading" of a
    // file starts again at 0. "Solving: done." sets 0. The status only changes to "Scanning" once
    // a Scanning line arrives.
    const struct {
        const char* line;
        const char* mode;
        int bar;
        const char* status;
    } steps[] = {
        {"Loading \"set.par2\".", "start", 0, "Loading PAR's..."},
        {"Loading: 52.3%", "start", 52, "Loading PAR's..."},
        {"Loaded 8 new packets", "start", 100, "Loading PAR's..."},
        {"Loading \"set.vol00+12.par2\".", "start", 0, "Loading PAR's..."},
        {"Loaded 12 new packets including 12 recovery blocks", "start", 100, "Loading PAR's..."},
        {"", "start", 100, "Loading PAR's..."},
        {"There are 3 recoverable files and 0 other files.", "start", 100, "Loading PAR's..."},
        {"Verifying source files:", "verify", 100, "Loading PAR's..."},
        {"Opening: \"a file.bin\"", "verify", 100, "Loading PAR's..."},
        {"Scanning: 32.7%", "verify", 32, "Scanning"},
        {"Target: \"a file.bin\" - damaged. Found 12 of 13 data blocks.", "verify", 32, "Scanning"},
        {"TARGET: \"info.nfo\" - found.", "verify", 32, "Scanning"},
        {"Target: \"movie.part01.rar\" - found.", "verify", 32, "Scanning"},
        {"Target: \"movie.part02.rar\" - missing.", "verify", 32, "Scanning"},
        {"File: \"odd - name.bin\" - no data found.", "verify", 32, "Scanning"},
        {"Repair is required.", "verify", 32, "Scanning"},
        {"computing Reed Solomon matrix.", "constructing", 32, "Computing Reed-Solomon matrix..."},
        {"Constructing: 45.5%", "constructing", 45, "Computing Reed-Solomon matrix..."},
        {"Constructing: done.", "solving", 45, "Solving Reed-Solomon matrix..."},
        {"Solving: done.", "solving", 0, "Solving Reed-Solomon matrix..."},
        {"Repairing: 12.9%", "repairing", 12, "Repairing..."},
        {"Repairing: 100.0%", "repairing", 100, "Repairing..."},
        {"Wrote 50000 bytes to disk", "repairing", 100, "Repairing..."},
        {"Verifying repaired files:", "verify repair", 100, "Verifying repaired files..."},
        {"Scanning: 98.3%", "verify repair", 98, "Scanning"},
        {"Target: \"A FILE.BIN\" - found.", "verify repair", 98, "Scanning"},
        {"Target: \"unknown.bin\" - found.", "verify repair", 98, "Scanning"},
        {"Repair is possible.", "verify repair", 98, "Scanning"},
    };
    for (const auto& s : steps) {
        say(w, QByteArray(s.line) + "\n");
        EXPECT_EQ(w->ParseMode, s.mode) << s.line;
        EXPECT_EQ(w->Bar->value(), s.bar) << s.line;
        EXPECT_EQ(w->stStatus->text(), s.status) << s.line;
    }
    // Only PAR files and Target lines make rows. The volume's second column keeps the text after
    // "including" with its leading space. A damaged target is listed as "found", and "TARGET:" is
    // read like "Target:". The File line, and the repair check's "unknown.bin", add no row. "A
    // FILE.BIN" matches the existing row.
    EXPECT_EQ(rows(w->List), (QList<QStringList>{{"set.par2", ""},
                                                 {"set.vol00+12.par2", " 12 recovery blocks"},
                                                 {"a file.bin", "found"},
                                                 {"info.nfo", "found"},
                                                 {"movie.part01.rar", "found"},
                                                 {"movie.part02.rar", "missing"}}));
    EXPECT_EQ(w->List->currentItem()->text(0), "a file.bin");
    // Done lists the PAR files loaded, DotOne every target in order, and Ancillary only info.nfo;
    // fRAR is the first volume, resolved in Downloads.
    EXPECT_EQ(w->Done, (QStringList{"set.par2", "set.vol00+12.par2"}));
    EXPECT_EQ(w->DotOne, (QStringList{"a file.bin", "info.nfo", "movie.part01.rar", "movie.part02.rar"}));
    EXPECT_EQ(w->Ancillary, QStringList{"info.nfo"});
    EXPECT_EQ(w->fRAR, inDownloads("movie.part01.rar"));
    // No verdict yet: the run goes on and holds the gate.
    EXPECT_TRUE(Code::ParJobRunning);
    EXPECT_TRUE(w->tPar->isActive());
    // Every line read so far has been handled.
    EXPECT_EQ(w->LinesIndex, w->Lines.size() - 1);
}

// Each case's new lines are compared after all of its chunks are fed. A carriage return ends a
// line as a newline does. A "\r\n" split across chunks gives one line, not an extra empty one. A
// half line waits for its end, and blank lines are kept.
TEST_F(ParOutput, ProgressLinesEndedByCarriageReturnsAreLinesOfTheirOwn)
{
    Par* w = startedRun();
    const struct {
        QList<QByteArray> chunks;
        QStringList lines;
    } cases[] = {
        {{"Loading: 7.5%\rLoading: 15.5%\rLoaded 8 new packets\n"}, {"Loading: 7.5%", "Loading: 15.5%", "Loaded 8 new packets"}},
        {{"Scanning: 2.7%\r", "\nTarget: \"a\" - found.\r\n"}, {"Scanning: 2.7%", "Target: \"a\" - found."}},
        {{"Target: \"half", " a line\" - found.\n"}, {"Target: \"half a line\" - found."}},
        {{"one\n\ntwo\n"}, {"one", "", "two"}},
    };
    for (const auto& c : cases) {
        const qsizetype before = w->Lines.size();
        for (const QByteArray& chunk : c.chunks)
            say(w, chunk);
        EXPECT_EQ(w->Lines.mid(before), c.lines) << c.lines.join('|').toStdString();
    }
    // The rest of a line that par2 ended without a line end comes in once
    // par2 is gone and the file stops growing.
    say(w, "Repair comp");
    EXPECT_TRUE(w->tPar->isActive());
    // Called directly with nothing new written, the timer's step takes the unended rest as a last
    // line.
    w->tPar_Action();
    EXPECT_EQ(w->Lines.last(), "Repair comp");
}

// Numbers in progress lines are the tool's: one beyond any int is clamped
// to the bar's range, one with a sign below it gives 0.
TEST_F(ParOutput, AProgressNumberOutOfRangeIsClampedToTheBar)
{
    Par* w = startedRun();
    // 30 fours overflow int; 400 nines exceed even the range of a double. Both must still give
    // 100, or 0 with a minus sign.
    const QByteArray huge(30, '4');
    const QByteArray enormous(400, '9');
    const struct {
        QByteArray line;
        int bar;
    } steps[] = {
        {"Loading: 99999999999%", 100},
        {"Loading: 50%", 50},
        {"Loading: -99999999999%", 0},
        {"Loading: " + enormous + "%", 100},
        {"Loading: -" + enormous + "%", 0},
        {"Loading: 150.5%", 100},
        {"Verifying source files:", 100},
        {"Scanning: 12.5%", 12},
        {"Scanning: " + huge + "%", 100},
        {"Computing Reed Solomon matrix.", 100},
        {"Constructing: " + huge + "%", 100},
        {"Constructing: done.", 100},
        {"Solving: " + enormous + "%", 100},
        {"Repairing: 5.0%", 5},
        {"Repairing: " + huge + "%", 100},
        {"Repairing: -" + huge + "%", 0},
    };
    for (const auto& s : steps) {
        say(w, s.line + "\n");
        // Only the first 40 characters go into a failure message, so the 400-digit lines stay
        // readable.
        EXPECT_EQ(w->Bar->value(), s.bar) << s.line.left(40).constData();
    }
}

TEST_F(ParOutput, TheFirstRarVolumeAmongTheTargetsIsKept)
{
    Par* w = startedRun();
    say(w, "Verifying source files:\n");
    const struct {
        const char* target;
        const char* given;
        const char* expected;  // name beside the input, or "" for none
    } cases[] = {
        {"movie.part01.rar", "", "movie.part01.rar"},
        {"movie.part1.rar", "", "movie.part1.rar"},
        {"Movie.PART001.RAR", "", "Movie.PART001.RAR"},
        {"movie.rar", "", "movie.rar"},
        {"movie.part02.rar", "", ""},
        {"movie.party.rar", "", ""},
        {"movie.r00", "", ""},
        {"../movie.rar", "", ""},
        {"movie.part01.rar", "/elsewhere/given.rar", "/elsewhere/given.rar"},
    };
    // fRAR is reset to the given value before each target. An empty one is filled by a
    // first-volume name such as part01, part1, PART001 or a plain .rar. part02, party, r00 and a
    // name with a path leave it empty. A given path is never replaced.
    for (const auto& c : cases) {
        w->fRAR = c.given;
        say(w, QByteArray("Target: \"") + c.target + "\" - found.\n");
        // Expected names are relative to Downloads unless they are empty or already absolute.
        const QString expected = QString(c.expected).isEmpty() || QString(c.expected).startsWith('/')
            ? QString(c.expected)
            : inDownloads(c.expected);
        EXPECT_EQ(w->fRAR, expected) << c.target;
    }
}

// A verdict ends the run only when no other line follows it; trailing blank lines are allowed.
// "Repair is not possible." alone waits for the "You need" line that carries the count.
TEST_F(ParOutput, AVerdictEndsTheRunOnlyWhenItIsTheLastLine)
{
    const struct {
        QByteArray output;
        bool ends;
        const char* status;
    } cases[] = {
        {"Repair complete.\n", true, "Repair complete."},
        {"ALL FILES ARE CORRECT, REPAIR IS NOT REQUIRED.\n", true, "ALL FILES ARE CORRECT, REPAIR IS NOT REQUIRED."},
        {"Repair is not possible.\nYou need 1 more recovery blocks to be able to repair.\n", true,
         "You need 1 more recovery blocks to be able to repair."},
        {"Repair complete.\n\n", true, "Repair complete."},
        {"Repair complete.\nsomething after it\n", false, ""},
        {"\n", false, ""},
        {"Repair is not possible.\n", false, ""},
        {"Repair Failed.\n", false, ""},
    };
    for (const auto& c : cases) {
        // Cleared before each start so the check below sees whether this run released the gate.
        Code::ParJobRunning = false;
        Par* w = startedRun();
        say(w, c.output);
        // Ending means three things together: the gate is released, the timer stops and Select
        // File is enabled again.
        EXPECT_EQ(!Code::ParJobRunning, c.ends) << c.output.constData();
        EXPECT_EQ(!w->tPar->isActive(), c.ends) << c.output.constData();
        EXPECT_EQ(w->pbSelectFile->isEnabled(), c.ends) << c.output.constData();
        if (c.ends) {
            EXPECT_EQ(w->stStatus->text(), c.status);
            EXPECT_EQ(w->Bar->value(), 100);
        }
        // Each case needs its own window, so the last one is deleted before the next start.
        delete w;
    }
}

TEST_F(ParOutput, TheOutcomeFollowsTheVerdictTheArchiveAndTheCallersSettings)
{
    // Only movie.part01.rar exists, so the "gone" case has an archive name with no file behind it.
    writeFile(inDownloads("movie.part01.rar"), "rar");
    const struct {
        const char* verdict;
        const char* rar;  // given to the run; "" for none
        bool doDelete;
        const char* policy;
        bool openFolder;
        bool rarWindow;
        bool cleanUp;
        bool folderOpened;
        int beeps;
        const char* report;
    } cases[] = {
        {"Repair complete.", "movie.part01.rar", true, "delete", true, true, true, false, 0, "Complete"},
        {"Repair complete.", "movie.part01.rar", false, "off", false, true, false, false, 0, "Complete"},
        {"All files are correct, repair is not required.", "", true, "trash", true, false, true, true, 1, "Complete"},
        {"Repair complete.", "gone.part01.rar", true, "Trash", false, false, true, false, 1, "Complete"},
        {"Repair complete.", "", true, "OFF", false, false, false, false, 1, "Complete"},
        {"You need 3 more recovery blocks to be able to repair.", "movie.part01.rar", true, "delete", true, false,
         false, true, 1, "Problem"},
    };
    // Cases, traced: a completed repair over an existing archive opens one Rar window and no
    // folder. Cleanup runs only when DoDelete is set and the policy is not "off" in any case, as
    // "Trash" and "OFF" show. A missing archive, no archive, or a "You need" verdict each beep
    // once. Opening the folder needs the setting and no Rar window, and "You need" reports
    // Problem.
    db::Database conn;
    ASSERT_TRUE(conn.open(Code::fGlobalDB));
    ParJob* jobs = ParJob::instance();
    for (const auto& c : cases) {
        const std::string what = std::string(c.verdict) + " / " + c.rar + " / " + c.policy;
        Code::ParJobRunning = false;
        Code::DeleteWhenDone = c.policy;
        desktop().clear();
        // A Running row in the table plus a matching list item carrying its ID in column 2, so the
        // verdict can be written to both.
        ASSERT_TRUE(conn.exec("Insert into ParJob (Name, State) values ('set.par2', 'Running')"));
        jobs->JobList->clear();
        auto* job = new QTreeWidgetItem(jobs->JobList, {"set.par2", "Running", QString::number(conn.lastInsertId())});
        // Rar windows left by the previous case are deleted so the count below is this run's
        // alone.
        for (Rar* r : rarRunWindows())
            delete r;

        Par* w = startedRun();
        w->DoDelete = c.doDelete;
        w->OpenDownloadsFolder = c.openFolder;
        if (*c.rar)
            w->fRAR = inDownloads(c.rar);
        say(w, QByteArray(c.verdict) + "\n");

        const QList<Rar*> rars = rarRunWindows();
        ASSERT_EQ(rars.size(), c.rarWindow ? 1 : 0) << what;
        if (c.rarWindow) {
            // The Rar window gets the archive and the caller's DoDelete and folder setting, with
            // FixPath 2.
            EXPECT_EQ(rars[0]->fInput, inDownloads(c.rar));
            EXPECT_EQ(rars[0]->DoDelete, c.doDelete);
            EXPECT_EQ(rars[0]->FixPath, 2);
            EXPECT_EQ(rars[0]->OpenDownloadsFolder, c.openFolder);
            EXPECT_TRUE(rars[0]->isVisible());
        }
        EXPECT_EQ(w->tDeleteFiles->isActive(), c.cleanUp) << what;
        EXPECT_EQ(desktop().folders, c.folderOpened ? QStringList{downloads} : QStringList{}) << what;
        EXPECT_EQ(desktop().beeps, c.beeps) << what;
        EXPECT_EQ(job->text(1), c.report) << what;
        // The same state must reach the ParJob row with the ID in the item's third column.
        EXPECT_EQ(conn.first("Select State from ParJob where ID=?", {job->text(2)}).text("State"), c.report) << what;
        EXPECT_FALSE(Code::ParJobRunning);
        w->close();
    }
}

TEST_F(ParOutput, UntilTheFirstLineTheBarCreepsAndTheStatusSaysPar2Works)
{
    Par* w = startedRun();
    EXPECT_EQ(w->stStatus->text(), "File selected: set.par2. Starting...");
    QList<int> seen;
    for (int i = 0; i < 40; ++i) {
        say(w, "x");  // grows, but no line has ended yet
        seen << w->Bar->value();
    }
    // Each step adds about a tenth of what is left to 100: 10, 9, 8, 7, 6. The steps shrink to
    // nothing, so the bar stops at 91 after 40 steps.
    EXPECT_EQ(seen.mid(0, 5), (QList<int>{10, 19, 27, 34, 40}));
    EXPECT_EQ(seen.last(), 91);
    EXPECT_EQ(w->stStatus->text(), "File selected: set.par2. PAR processing in progress...");
    // Without new bytes a timer step leaves the bar where it was.
    w->tPar_Action();  // no growth: the bar stays
    EXPECT_EQ(w->Bar->value(), 91);
}

// The remaining time is the elapsed time times (100 - p) / p. For example, 25% after 60 s gives 60
// × 75 / 25 = 180 s, shown as 00:03:00. 1% after 3600 s gives 99 hours, and hours go past two
// digits. A percentage of zero or below, or 1e-9, leaves the text unchanged and hidden.
TEST_F(ParOutput, RemainingTimeFromTheRepairPercentage)
{
    Par* w = startedRun();
    const struct {
        double percent;
        double after;  // seconds since repairing began
        const char* shown;
    } cases[] = {
        {25, 60, "00:03:00"},   {50, 10, "00:00:10"},   {100, 10, "00:00:00"}, {0, 10, "unchanged"},
        {1, 3600, "99:00:00"},  {1, 7200, "198:00:00"}, {1e-9, 3600, "unchanged"}, {-5, 60, "unchanged"},
        {33.3, 100, "00:03:20"},
    };
    for (const auto& c : cases) {
        w->stTime->setText("unchanged");
        w->stTime->hide();
        // Measured from the fixture's clock, which the test then moves on by the case's seconds.
        w->StartTick = static_cast<double>(clock.ticks());
        clock.advance(c.after);
        w->UpdateTime(c.percent);
        EXPECT_EQ(w->stTime->text(), c.shown) << c.percent << " after " << c.after;
        EXPECT_EQ(w->stTime->isHidden(), QString(c.shown) == "unchanged");
    }
    // Repairing lines start the clock at the first of them.
    say(w, "Verifying source files:\n");
    // The first Repairing line starts the clock. After 30 s at 50%, 30 × 50 / 50 gives 00:00:30.
    say(w, "Repairing: 10.0%\n");
    clock.advance(30);
    say(w, "Repairing: 50.0%\n");
    EXPECT_EQ(w->stTime->text(), "00:00:30");
}
