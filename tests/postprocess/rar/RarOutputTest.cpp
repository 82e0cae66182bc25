// How the RAR window reads unrar's report: volumes, extracted files, the
// archive comment, progress and the three results, from output as unrar
// and unrar-free write it, and what the end of a run does.

#include "RarFixture.h"

#include "postprocess/jobs/RarJob.h"
#include "postprocess/rar/AfterRAR.h"
#include "postprocess/rar/RarNotes.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// Collects the first-column text of each top-level row in order, so a list with no rows gives an
// empty QStringList.
QStringList rows(const QTreeWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
    return out;
}

// Gathers the text of every visible RarNotes window; the order follows
// QApplication::topLevelWidgets, which is why a later check sorts the result before comparing.
QStringList comments()
{
    QStringList out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* n = qobject_cast<RarNotes*>(w); n && n->isVisible())
            out << n->efComment->toPlainText();
    return out;
}

// The banner unrar prints before its first volume line; feeding it alone is enough to make the
// output grow, as the bar test relies on.
const QByteArray kBanner = "\nUNRAR 6.21 freeware      Copyright (c) 1993-2023 Alexander Roshal\n\n\n";

}  // namespace

using RarOutput = RarFixture;

TEST_F(RarOutput, ReadsVolumesFilesCommentsAndResultsFromRealOutput)
{
    // Running marks a case with no recognised verdict, so every end-of-run check below expects the
    // run still under way.
    enum Result { Success, Damaged, Nothing, Running };
    const struct Case {
        const char* what;
        QByteArray out;
        QStringList volumes, files;
        Result result;
        QStringList comments;  // line feeds stand for unrar's line ends
        bool chunked;          // the same when the output comes in small pieces
    } cases[] = {
        {"unrar, two volumes",
         kBanner + "Extracting from /data/in/show.part01.rar\n\n"
                   "Creating    /data/in/Extracted_Files/sub                              OK\n"
                   "Extracting  /data/in/Extracted_Files/sub/movie.mkv                    \b\b\b\b  0%\b\b\b\b 48%\n\n"
                   "Extracting from /data/in/show.part02.rar\n\n"
                   "...         movie.mkv                                                 \b\b\b\b 97%\b\b\b\b\b  OK \n"
                   "Extracting  /data/in/Extracted_Files/sub/Sample/MOVIE.mkv             OK \n"
                   "Extracting  /data/in/Extracted_Files/info.nfo                         OK \n"
                   "All OK\n",
         {"show.part01.rar", "show.part02.rar"}, {"movie.mkv", "info.nfo"}, Success, {}, true},
        {"unrar, checksum errors",
         kBanner + "Extracting from /data/in/film.rar\n\n"
                   "Extracting  /data/in/Extracted_Files/film.avi                         \b\b\b\b 57%\b\b\b\b\b  OK \n"
                   "Extracting  /data/in/Extracted_Files/film.idx                         film.idx - checksum error\n"
                   "Unexpected end of archive\n"
                   "Total errors: 2\n",
         {"film.rar"}, {"film.avi", "film.idx"}, Damaged, {}, true},
        {"unrar, a volume missing",
         kBanner + "Extracting from /data/in/show.part01.rar\n\n"
                   "Extracting  /data/in/Extracted_Files/movie.mkv                        \b\b\b\b 98%\n\n"
                   "Cannot find volume /data/in/show.part02.rar\n"
                   "/data/in/Extracted_Files/movie.mkv - CRC failed\n"
                   "Total errors: 1\n",
         {"show.part01.rar"}, {"movie.mkv"}, Damaged, {}, true},
        {"unrar, nothing to extract",
         kBanner + "Extracting from /data/in/other.rar\n\nNo files to extract\n", {"other.rar"}, {}, Nothing, {}, true},
        {"unrar, an archive comment",
         kBanner + "Extracting from /data/in/posted.rar\n\nPosted for the group.\nEnjoy!\n\n"
                   "Extracting  /data/in/Extracted_Files/a.txt                            OK \nAll OK\n",
         {"posted.rar"}, {"a.txt"}, Success, {"\nPosted for the group.\nEnjoy!\n\n"}, true},
        {"unrar-free",
         "\nunrar-free 0.1.3  Copyright (C) 2004  Ben Asselstine, Jeroen Dekkers\n\n\n"
         "Extracting from /tmp/in/a.rar\n\n"
         "Extracting  hello.txt                                                 OK        \n"
         "Extracting  sub/deep.bin                                              OK        \n"
         "All OK\n",
         {"a.rar"}, {"hello.txt", "deep.bin"}, Success, {}, true},
        {"CR LF line ends and a result in lower case",
         "Extracting from /x/a.rar\r\n\r\nExtracting  /x/Extracted_Files/a.txt   OK\r\nall ok\r\n", {"a.rar"}, {"a.txt"},
         Success, {}, true},
        {"a line after the result",
         "Extracting from /x/a.rar\n\nExtracting  /x/Extracted_Files/a.txt   OK\nAll OK\nextra\n", {"a.rar"}, {"a.txt"},
         Running, {}, false},
        {"an empty last line", "Extracting from /x/a.rar\n\nAll OK\n\n", {"a.rar"}, {}, Running, {}, false},
        {"unrar stopped short", kBanner + "Extracting from /x/a.rar\n\nProgram aborted\n", {"a.rar"}, {}, Running, {}, true},
        {"a volume line without a folder", "Extracting from show.part01.rar\n", {}, {}, Running, {}, true},
        {"file lines without a run of three spaces",
         "Extracting from /a/b.rar\n\nExtracting  /a/Extracted_Files/x.bin OK\nExtracting  /a/y OK\nTotal errors: 1\n",
         {"b.rar"}, {""}, Damaged, {}, true},
    };
    // Each case is fed whole (piece 0) and, when chunked, in 7-byte pieces that cut through lines
    // and the backspace progress runs, so the parse must carry a partial line over to the next
    // read.
    for (const Case& c : cases) {
        for (int piece : {0, 7}) {
            if (piece && !c.chunked)
                continue;
            const std::string what = std::string(c.what) + (piece ? " (in pieces)" : "");
            // Resets the global gate, the desktop stub and any note or advice windows left by the
            // previous pass, so beeps, comments and advice visibility count for this pass only.
            Code::RarJobRunning = false;
            desktop().clear();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<RarNotes*>(w) || qobject_cast<AfterRAR*>(w))
                    delete w;
            Rar* w = startedRun();
            if (piece == 0)
                say(w, c.out);
            else
                for (qsizetype at = 0; at < c.out.size(); at += piece)
                    say(w, c.out.mid(at, piece));

            EXPECT_EQ(rows(w->List), c.volumes) << what;
            EXPECT_EQ(w->Done, c.volumes) << what;
            // The cases fix how file rows are read: the "..." continuation of movie.mkv in the
            // second volume adds no row, and two lines without a run of three spaces give a single
            // empty row.
            EXPECT_EQ(rows(w->List2), c.files) << what;
            EXPECT_EQ(comments(), c.comments) << what;
            // A verdict must end the run completely: the gate is released, the tRar timer stops,
            // the select button comes back, the bar reaches 100, there is exactly one beep and the
            // advice window shows; with no verdict, none of these happen.
            const bool ended = c.result != Running;
            EXPECT_EQ(Code::RarJobRunning, !ended) << what;
            EXPECT_EQ(w->tRar->isActive(), !ended) << what;
            EXPECT_EQ(w->pbSelectFile->isEnabled(), ended) << what;
            EXPECT_EQ(w->Bar->value() == 100, ended) << what;
            EXPECT_EQ(desktop().beeps, ended ? 1 : 0) << what;
            EXPECT_EQ(AfterRAR::isOpen() && AfterRAR::existing()->isVisible(), ended) << what;
            const char* status = c.result == Success   ? "Extraction complete."
                : c.result == Damaged                  ? "Archive damaged or incomplete."
                : c.result == Nothing                  ? "Something went wrong."
                                                       : "Extracting...";
            EXPECT_EQ(w->stStatus->text(), status) << what;
            delete w;
        }
    }
}

TEST_F(RarOutput, TheCommentEndsAtTheFirstExtractingLineAndIsShownOnlyWhenItSaysSomething)
{
    const struct {
        const char* between;  // the lines between the first volume line and the first file line
        const char* comment;  // what the comment window shows; none when null
        const char* kept;     // what stays collected
    } cases[] = {
        {"", nullptr, ""},
        {"\n", nullptr, "\r"},
        {"\nCreating    /d/Extracted_Files/sub      OK\n", nullptr, "\rCreating    /d/Extracted_Files/sub      OK\r"},
        {"Posted by us\n", "Posted by us\n", ""},
        {"ab\n", "ab\n", ""},
        {"a\n", nullptr, "a\r"},
    };
    for (const auto& c : cases) {
        Code::RarJobRunning = false;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<RarNotes*>(w))
                delete w;
        Rar* w = startedRun();
        // The volume line starts collecting the comment, and the first "Extracting" file line ends
        // it and switches ParseMode to "extracting".
        say(w, QByteArray("Extracting from /d/a.part1.rar\n") + c.between + "Extracting  /d/Extracted_Files/f.bin   OK\n");
        EXPECT_EQ(w->ParseMode, "extracting") << c.between;
        EXPECT_EQ(comments(), c.comment ? QStringList{c.comment} : QStringList{}) << c.between;
        // In the kept text each line end becomes "\r". By the cases, an empty text, blank lines, a
        // Creating line or a single character such as "a" is kept but not shown, while "ab" or a
        // real sentence is shown and leaves nothing kept.
        EXPECT_EQ(w->RarComment, c.kept) << c.between;
        // Later volumes and lines add nothing to the comment.
        say(w, "Extracting from /d/a.part2.rar\nmore text\n");
        EXPECT_EQ(w->RarComment, c.kept);
        EXPECT_EQ(comments().size(), c.comment ? 1 : 0);
        delete w;
    }

    // Two extractions of commented archives leave two comment windows.
    for (const char* text : {"first\n", "second\n"}) {
        Code::RarJobRunning = false;
        Rar* w = startedRun();
        say(w, QByteArray("Extracting from /d/a.rar\n") + text + "Extracting  /d/x   OK\nAll OK\n");
    }
    // The order of top-level windows is not fixed, so the list is sorted before it is compared.
    QStringList shown = comments();
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"first\n", "second\n"}));
}

TEST_F(RarOutput, TheBarRisesByATenthOfWhatIsLeftAndTheStatusFollowsTheFirstGrowth)
{
    Rar* w = startedRun();
    EXPECT_EQ(w->stStatus->text(), "File selected: show.part01.rar. Starting...");
    // A timer tick before any output has been written must leave the bar at 0.
    w->tRar_Action();  // nothing written yet
    EXPECT_EQ(w->Bar->value(), 0);
    say(w, kBanner);
    EXPECT_EQ(w->stStatus->text(), "File selected: show.part01.rar. RAR extraction in progress...");
    // Each growth of the output moves the bar up by a tenth of what is left, using integer
    // division: 0+100/10=10, 10+90/10=19, 19+81/10=27, 27+73/10=34, 34+66/10=40, 40+60/10=46.
    QList<int> seen{w->Bar->value()};
    for (int i = 0; i < 40; ++i) {
        say(w, "Extracting  /d/Extracted_Files/f" + QByteArray::number(i) + "   OK\n");
        seen << w->Bar->value();
    }
    EXPECT_EQ(seen.mid(0, 6), (QList<int>{10, 19, 27, 34, 40, 46}));
    EXPECT_EQ(seen.last(), 91);
    // A timer tick with no new output adds nothing, so the bar stays at 91 until the verdict sets
    // it to 100.
    w->tRar_Action();  // no growth, no rise
    EXPECT_EQ(w->Bar->value(), 91);
    say(w, "All OK\n");
    EXPECT_EQ(w->Bar->value(), 100);

    // The next run in the same window starts the bar again from 0.
    w->StartProcess();
    w->tDeleteOutput_Action();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->sh->hasEnded(); }, 10000));
    say(w, "Extracting from /d/b.rar\n");
    // The first growth of the new run gives 0+100/10=10, shows "Extracting..." and starts with an
    // empty file list.
    EXPECT_EQ(w->Bar->value(), 10);
    EXPECT_EQ(w->stStatus->text(), "Extracting...");
    EXPECT_TRUE(rows(w->List2).isEmpty());
}

TEST_F(RarOutput, TheEndOfARunOpensFoldersReportsToTheJobManagerAndStartsTheRemoval)
{
    // One row per case: the verdict line, whether a job-manager job exists, DoDelete, the
    // DeleteWhenDone policy, OpenDownloadsFolder and whether Extracted_Files still exists at the
    // verdict, followed by the expected status, the folders opened, whether removal starts and the
    // job's state.
    const struct {
        const char* last;
        bool jobManager, doDelete;
        const char* policy;
        bool openDownloads, extractedThere;
        const char* status;
        bool extractedOpened, downloadsOpened, removal;
        const char* jobState;
    } cases[] = {
        {"All OK", false, true, "trash", true, true, "Extraction complete.", true, true, true, "Running"},
        {"All OK", false, true, "Delete", false, true, "Extraction complete.", true, false, true, "Running"},
        {"All OK", false, true, "OFF", false, true, "Extraction complete.", true, false, false, "Running"},
        {"All OK", false, false, "delete", false, true, "Extraction complete.", true, false, false, "Running"},
        {"All OK", false, true, "delete", true, false, "Extraction complete.", false, true, false, "Running"},
        {"All OK", true, true, "delete", true, true, "Extracting...", false, false, false, "Complete"},
        {"Total errors: 1", false, true, "delete", true, true, "Archive damaged or incomplete.", false, true, false,
         "Running"},
        {"Total errors: 1", true, true, "delete", true, true, "Archive damaged or incomplete.", false, false, false,
         "Problem"},
        {"No files to extract", false, true, "delete", false, true, "Something went wrong.", false, false, false,
         "Running"},
        {"No files to extract", true, false, "off", true, true, "Something went wrong.", false, false, false, "Problem"},
    };
    db::Database conn;
    ASSERT_TRUE(conn.open(Code::fGlobalDB));
    const QString extracted = inDownloads("Extracted_Files");
    for (const auto& c : cases) {
        const std::string what = std::string(c.last) + " / " + c.policy + (c.jobManager ? " / manager" : "");
        Code::RarJobRunning = false;
        // By the cases, removal starts for "trash" or "Delete" but not for "OFF", so the policy is
        // compared without regard to case.
        Code::DeleteWhenDone = c.policy;
        desktop().clear();
        // Deleting the job manager here means each case starts without one unless it adds its own
        // job below.
        if (RarJob::isOpen())
            delete RarJob::existing();
        qint64 job = 0;
        if (c.jobManager) {
            ASSERT_TRUE(conn.exec("Insert into RarJob (Name, State) values ('show.part01.rar', 'Running')"));
            job = conn.lastInsertId();
            RarJob* jobs = RarJob::instance();
            jobs->JobList->clear();  // only this case's job, not those the manager loaded
            // Column 1 holds the state the run updates, and column 2 holds the database ID that
            // matches the RarJob row.
            new QTreeWidgetItem(jobs->JobList, {"show.part01.rar", "Running", QString::number(job)});
        }

        Rar* w = startedRun();
        w->DoDelete = c.doDelete;
        w->OpenDownloadsFolder = c.openDownloads;
        ASSERT_TRUE(QFileInfo(extracted).isDir()) << "made at the launch";
        say(w, "Extracting from " + inDownloads("show.part01.rar").toUtf8() + "\n\n");
        // The folder is removed after the volume line and before the verdict, so its absence at
        // the end keeps the folder from being opened and stops the removal.
        if (!c.extractedThere)
            QDir(extracted).removeRecursively();
        say(w, QByteArray(c.last) + "\n");

        // With a job manager a success leaves the status at "Extracting...", and the job row and
        // the database are marked Complete instead; errors or an empty result mark them Problem.
        EXPECT_EQ(w->stStatus->text(), c.status) << what;
        QStringList folders;
        if (c.extractedOpened)
            folders << extracted;
        if (c.downloadsOpened)
            folders << downloads;
        EXPECT_EQ(desktop().folders, folders) << what;
        EXPECT_EQ(w->tDeleteFiles->isActive(), c.removal) << what;
        EXPECT_FALSE(Code::RarJobRunning) << what;
        EXPECT_EQ(desktop().beeps, 1) << what;
        if (c.jobManager) {
            EXPECT_EQ(RarJob::existing()->JobList->topLevelItem(0)->text(1), c.jobState) << what;
            EXPECT_EQ(conn.first("Select State from RarJob where ID=?", {job}).text("State"), c.jobState) << what;
        }
        w->close();
        // Extracted_Files is made again because the next case expects the folder the launch
        // created.
        QDir().mkpath(extracted);
    }
}

TEST_F(RarOutput, TheAdviceFollowsEveryResultUntilItIsSwitchedOff)
{
    Rar* w = startedRun();
    say(w, "Total errors: 1\n");
    ASSERT_TRUE(AfterRAR::isOpen());
    AfterRAR* first = AfterRAR::existing();
    EXPECT_TRUE(first->isVisible());

    // A second result brings the same window forward.
    Code::RarJobRunning = false;
    w = startedRun();
    say(w, "All OK\n");
    EXPECT_EQ(AfterRAR::existing(), first);

    // Closing it with the box ticked switches it off for good.
    first->boxShow->setChecked(true);
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(AfterRAR::isOpen());
    Code::RarJobRunning = false;
    w = startedRun();
    say(w, "No files to extract\n");
    EXPECT_FALSE(AfterRAR::isOpen());
    // Each of the three verdicts beeps once, even after the advice has been switched off.
    EXPECT_EQ(desktop().beeps, 3);
}
