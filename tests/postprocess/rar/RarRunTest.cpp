// A RAR run of its own (the runs both tool windows share are in
// ToolRunTest): the command line, a new archive while the old output goes,
// stalls, and the real unrar on a real archive.

#include "RarFixture.h"

#include "core/DebugLog.h"
#include "postprocess/jobs/RarJob.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeWidget>

using RarRun = RarFixture;

namespace {

QStringList rows(const QTreeWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
    return out;
}

}  // namespace

TEST_F(RarRun, ExtractsARealArchiveWithTheInstalledUnrarAndTrashesIt)
{
    const QString unrar = QStandardPaths::findExecutable("unrar");
    ASSERT_FALSE(unrar.isEmpty()) << "unrar (or unrar-free) must be installed";
    Code::fRarApp = unrar;
    writeFile(inDownloads("my show.rar"), rarArchive({{"hello.txt", "hello world\n"}, {"sub/deep.bin", "xyz"}}));
    // A different file already there under a name the archive holds is
    // kept under a free numbered name.
    QDir().mkpath(inDownloads("Extracted_Files"));
    writeFile(inDownloads("Extracted_Files/hello.txt"), "old");

    // As the queue starts a run on a downloaded archive.
    Code::DeleteWhenDone = "trash";
    Rar* w = queueRun("my show.rar", true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Code::RarJobRunning; }, 30000)) << w->stStatus->text().toStdString();

    EXPECT_EQ(w->stStatus->text(), "Extraction complete.");
    EXPECT_EQ(w->sh->program(), unrar);
    EXPECT_EQ(w->sh->arguments(),
              (QStringList{"x", "-o+", inDownloads("my show.rar"), inDownloads(".unfinished-my show.rar/files/")}));
    EXPECT_EQ(fileBytes(inDownloads("Extracted_Files/hello.txt")), "hello world\n");
    EXPECT_EQ(fileBytes(inDownloads("Extracted_Files/hello (1).txt")), "old");
    EXPECT_FALSE(QFileInfo::exists(inDownloads(".unfinished-my show.rar")));
    EXPECT_EQ(fileBytes(inDownloads("Extracted_Files/sub/deep.bin")), "xyz");
    EXPECT_EQ(rows(w->List), QStringList{"my show.rar"});
    EXPECT_EQ(rows(w->List2), (QStringList{"hello.txt", "deep.bin"}));
    EXPECT_EQ(desktop().folders, (QStringList{inDownloads("Extracted_Files"), downloads}));
    ASSERT_TRUE(w->tDeleteFiles->isActive());

    w->tDeleteFiles_Action();
    EXPECT_EQ(desktop().trashed, QStringList{inDownloads("my show.rar")});
    EXPECT_FALSE(w->tDeleteFiles->isActive());
}

TEST_F(RarRun, TheUnrarCommandLineReachesTheToolAsItIs)
{
    // A stand-in for unrar that reports the arguments it was given.
    Code::fRarApp = executable("echo-unrar", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
    const struct {
        const char* folder;
        const char* file;
        int fixPath;
    } cases[] = {
        {"in", "show.part01.rar", 1},
        {"in", "show.part01.rar", 2},
        {"it's $(here)", "a \"quoted\" `name`; rm -rf x.rar", 2},
        {"deep/er", "-x.r00", 1},
    };
    for (const auto& c : cases) {
        Code::RarJobRunning = false;
        const QString folder = testHome() + "/" + c.folder;
        QDir().mkpath(folder);
        const QString archive = folder + "/" + c.file;
        Rar* w = Rar::newWindow();
        w->fInput = archive;
        w->FixPath = c.fixPath;
        w->StartProcess();
        w->tDeleteOutput_Action();
        EXPECT_EQ(w->Attempts, 1);
        EXPECT_EQ(w->tRar->interval(), 250);
        EXPECT_FALSE(w->pbSelectFile->isEnabled());
        EXPECT_EQ(w->stStatus->text(), QString("File selected: ") + c.file + ". Starting...");
        EXPECT_TRUE(QFileInfo(folder + "/Extracted_Files").isDir());
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->sh->hasEnded(); }, 10000));
        EXPECT_EQ(fileBytes(output()),
                  "[x]\n[-o+]\n[" + archive.toUtf8() + "]\n[" + folder.toUtf8() + "/.unfinished-" + QByteArray(c.file) + "/files/]\n")
            << c.file;
        delete w;
    }
}


TEST_F(RarRun, AnArchiveGivenDuringARunIsExtractedAfterItAndDoesNotRedirectIt)
{
    // While the old output is still going, the launch to come takes the new
    // archive: no waiting, no Start button, no second run.
    QDir().mkpath(output() + "/stuck");
    Rar* w = Rar::instance();
    w->OpenDocumentEvent(inDownloads("first.rar"));
    ASSERT_TRUE(w->tDeleteOutput->isActive());
    w->OpenDocumentEvent(inDownloads("second.rar"));
    EXPECT_EQ(w->stStatus->text(), "File selected: second.rar");
    EXPECT_TRUE(w->pbStart->isHidden());
    EXPECT_FALSE(w->tWait->isActive());
    QDir(output()).removeRecursively();
    w->tDeleteOutput_Action();
    EXPECT_EQ(w->runInput(), inDownloads("second.rar"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->sh->hasEnded(); }, 10000));

    // During the extraction a further document waits for its turn; the
    // running extraction still ends beside its own archive.
    const QString elsewhere = testHome() + "/elsewhere";
    QDir().mkpath(elsewhere);
    w->OpenDocumentEvent(elsewhere + "/third.rar");
    EXPECT_EQ(w->stStatus->text(), waiting());
    EXPECT_TRUE(w->tWait->isActive());
    say(w, "Extracting from /x/second.rar\n\nAll OK\n");
    EXPECT_EQ(desktop().folders, QStringList{inDownloads("Extracted_Files")});
    w->tWait_Action();
    w->tDeleteOutput_Action();
    EXPECT_EQ(w->runInput(), elsewhere + "/third.rar");
    EXPECT_TRUE(QFileInfo(elsewhere + "/Extracted_Files").isDir());
}




TEST_F(RarRun, ClosingTheWindowLeavesARealExtractionGoingToItsEnd)
{
    const QString unrar = QStandardPaths::findExecutable("unrar");
    ASSERT_FALSE(unrar.isEmpty()) << "unrar (or unrar-free) must be installed";
    writeFile(inDownloads("show.rar"), rarArchive({{"movie.bin", "the movie"}}));
    ASSERT_NO_FATAL_FAILURE(closeDuringHeldRun(unrar, "show.rar", [] {}));
    EXPECT_EQ(fileBytes(inDownloads("Extracted_Files/movie.bin")), "the movie");
    // A closed window removes nothing.
    EXPECT_TRUE(QFile::exists(inDownloads("show.rar")));
}

TEST_F(RarRun, AnUnrarThatEndsWithoutAWordEndsTheRunAndFreesTheGate)
{
    // unrar-free says nothing on its standard output about an archive that
    // is not there.
    Code::fRarApp = executable("mute-unrar", "echo 'cannot open' >&2\nexit 1\n");
    Rar* w = startedRun(testHome() + "/gone.rar");
    w->OpenDownloadsFolder = true;
    w->tRar_Action();
    EXPECT_TRUE(w->tRar->isActive());
    clock.advance(16);
    w->tRar_Action();
    EXPECT_EQ(w->stStatus->text(), "Archive damaged or incomplete.");
    EXPECT_EQ(w->Attempts, 1);
    EXPECT_EQ(w->Bar->value(), 100);
    EXPECT_TRUE(w->pbSelectFile->isEnabled());
    EXPECT_EQ(desktop().folders, QStringList{downloads});
    EXPECT_EQ(desktop().beeps, 1);
    EXPECT_FALSE(Code::RarJobRunning);
}

TEST_F(RarRun, OutputFallingSilentForAMinuteEndsTheRunAsDamaged)
{
    db::Database conn;
    ASSERT_TRUE(conn.open(Code::fGlobalDB));
    for (bool toolEnds : {false, true}) {
        Code::RarJobRunning = false;
        desktop().clear();
        ASSERT_TRUE(conn.exec("Insert into RarJob (Name, State) values ('show.part01.rar', 'Running')"));
        const QString job = QString::number(conn.lastInsertId());
        new QTreeWidgetItem(RarJob::instance()->JobList, {"show.part01.rar", "Running", job});
        // The last line is still being written when unrar stops writing.
        const QByteArray script = "echo 'Extracting from /d/show.part01.rar'\n"
                                  "printf 'Extracting  /d/Extracted_Files/a.bin     12%%'\n";
        Code::fRarApp = executable("stalling-unrar", script + (toolEnds ? "" : "exec sleep 30\n"));
        Rar* w = startedRunWithLiveTool();
        ASSERT_TRUE(QTest::qWaitFor([&] { return fileBytes(output()).contains("12%"); }, 10000));
        if (toolEnds) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return w->sh->hasEnded(); }, 10000));
        }
        w->tRar_Action();
        ASSERT_EQ(w->Done, QStringList{"show.part01.rar"});
        clock.advance(59);
        w->tRar_Action();
        EXPECT_TRUE(w->tRar->isActive());
        // An unrar that has ended gets no line end for its last line.
        EXPECT_EQ(rows(w->List2), toolEnds ? QStringList{"a.bin"} : QStringList{});
        clock.advance(2);
        w->tRar_Action();
        EXPECT_EQ(w->stStatus->text(), "Archive damaged or incomplete.");
        EXPECT_FALSE(w->tRar->isActive());
        EXPECT_EQ(w->Bar->value(), 100);
        EXPECT_EQ(desktop().beeps, 1);
        EXPECT_EQ(RarJob::existing()->JobList->topLevelItem(0)->text(1), "Problem");
        // An unrar that still runs is ended; the gate goes once it has
        // ended (at once when it had ended already).
        EXPECT_EQ(Code::RarJobRunning, !toolEnds);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Code::RarJobRunning; }, 10000));
        EXPECT_TRUE(w->sh->hasEnded());
        delete w;
        RarJob::existing()->JobList->clear();
    }
}
