// Where an extraction's files stand: nothing under its final name before it
// is whole, a run cut short by the quit taken up at the next start, a file
// that another extraction left under the same name kept beside the new one,
// and a file that cannot be moved in kept where unrar wrote it.

#include "RarFixture.h"

#include "app/App.h"
#include "core/DebugLog.h"
#include "postprocess/Unfinished.h"
#include "postprocess/jobs/RarJob.h"

#include <QLabel>
#include <QTreeWidget>
#include <QStandardPaths>

namespace {

QByteArray noise(int size, quint32 seed)
{
    QByteArray out(size, '\0');
    for (char& c : out) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return out;
}

QString installedUnrar()
{
    const QString unrar = QStandardPaths::findExecutable("unrar");
    EXPECT_FALSE(unrar.isEmpty()) << "unrar (or unrar-free) must be installed";
    return unrar;
}

Rar* runOn(const QString& archive)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* r = qobject_cast<Rar*>(w); r && r->runInput() == archive)
            return r;
    return nullptr;
}

}  // namespace

class RarPlacement : public RarFixture {
protected:
    // A run on show.rar whose unrar reported other.bin whole where an earlier
    // extraction left a different other.bin: its files are being compared.
    struct Comparing {
        QString archive;
        Rar* w;
        QString staging;
        QByteArray big, other;
    };

    Comparing startComparing()
    {
        Comparing c;
        c.archive = inDownloads("show.rar");
        writeFile(c.archive, "");
        c.w = startedRun(c.archive);
        c.staging = Rar::stagingFolder(c.archive);
        c.big = noise(3 << 20, 8);
        c.other = noise(3 << 20, 9);
        QDir().mkpath(inDownloads("Extracted_Files"));
        writeFile(c.staging + "/other.bin", c.big);
        writeFile(inDownloads("Extracted_Files/other.bin"), c.other);
        say(c.w, "Extracting from " + c.archive.toUtf8() + "\n\nExtracting  " + c.staging.toUtf8()
                     + "/other.bin     OK\nAll OK\n");
        return c;
    }
};

TEST_F(RarPlacement, AnExtractionCutShortByTheQuitNeverShowsAPartFileAndIsTakenUpWholeAtTheNextStart)
{
    const QString unrar = installedUnrar();
    ASSERT_FALSE(unrar.isEmpty());
    const QByteArray big = noise(300000, 7);
    const QString archive = inDownloads("show.rar");
    writeFile(archive, rarArchive({{"a.txt", "first file\n"}, {"sub/big.bin", big}}));
    writeFile(testHome() + "/big-source", big);
    // A stand-in for unrar that writes the first file whole and the second
    // one in part into the folder it is given, reports so, and waits.
    Code::fRarApp = executable("cut-unrar", "d=\"$4\"\n"
                                            "echo \"Extracting from $3\"\necho\n"
                                            "printf 'first file\\n' > \"${d}a.txt\"\n"
                                            "echo \"Extracting  ${d}a.txt     OK\"\n"
                                            "mkdir -p \"${d}sub\"\n"
                                            "head -c 1000 '"
                                                + testHome().toUtf8() + "/big-source' > \"${d}sub/big.bin\"\n"
                                            "printf 'Extracting  %ssub/big.bin     3%%' \"$d\"\n"
                                            "exec sleep 60\n");
    Code::DeleteWhenDone = "delete";
    Rar* w = queueRun("show.rar", false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileBytes(output()).contains("3%"); }, 20000));
    EXPECT_FALSE(QFileInfo::exists(inDownloads("Extracted_Files/sub/big.bin")));
    EXPECT_FALSE(QFileInfo::exists(inDownloads("Extracted_Files/a.txt")));
    EXPECT_TRUE(w->sh->isRunning());

    // File > Exit: the window is closed and unrar ended as the quit does.
    App::instance()->Quit(0);
    EXPECT_EQ(platform::ToolRunner::runningCount(), 0);
    endToolWindows();
    EXPECT_FALSE(QFileInfo::exists(inDownloads("Extracted_Files/sub/big.bin")));
    EXPECT_FALSE(QFileInfo::exists(inDownloads("Extracted_Files/a.txt")));
    EXPECT_TRUE(QFileInfo::exists(archive)) << "a volume was removed without a verdict";
    const std::vector<Unfinished::Run> runs = Unfinished::All();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].tool, Unfinished::kRar);
    EXPECT_EQ(runs[0].input, archive);

    // The next start, as a new process of the program with the real unrar.
    startApp();
    Code::RarJobRunning = false;
    Code::fRarApp = unrar;
    useDownloadsFolder();
    Code::DeleteWhenDone = "delete";
    ASSERT_TRUE(QTest::qWaitFor([&] { return runOn(archive) && !Code::RarJobRunning; }, 30000));
    Rar* resumed = runOn(archive);
    EXPECT_EQ(resumed->stStatus->text(), "Extraction complete.");
    EXPECT_EQ(fileBytes(inDownloads("Extracted_Files/a.txt")), "first file\n");
    EXPECT_EQ(fileBytes(inDownloads("Extracted_Files/sub/big.bin")), big);
    EXPECT_EQ(QDir(inDownloads("Extracted_Files")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"a.txt", "sub"}));
    EXPECT_EQ(QDir(inDownloads("Extracted_Files/sub")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"big.bin"});
    EXPECT_TRUE(Unfinished::All().empty());
    // The original run allowed the removal of the volumes; so does this one.
    EXPECT_TRUE(resumed->tDeleteFiles->isActive());
}

TEST_F(RarPlacement, AFileAnotherExtractionLeftUnderTheSameNameIsKeptUnderAFreeName)
{
    const QString unrar = installedUnrar();
    ASSERT_FALSE(unrar.isEmpty());
    Code::fRarApp = unrar;
    Code::DeleteWhenDone = "delete";
    const QByteArray first = noise(5000, 1), second = noise(6000, 2), theirs = noise(700, 3), more = noise(800, 4);
    writeFile(inDownloads("one.rar"), rarArchive({{"movie.mkv", first}}));
    writeFile(inDownloads("two.rar"), rarArchive({{"movie.mkv", second}, {"movie (2).mkv", more}}));
    // The user's own file holds the first free number.
    QDir().mkpath(inDownloads("Extracted_Files"));
    writeFile(inDownloads("Extracted_Files/movie (1).mkv"), theirs);

    Rar* one = queueRun("one.rar", false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Code::RarJobRunning; }, 30000));
    ASSERT_EQ(one->stStatus->text(), "Extraction complete.");
    one->tDeleteFiles_Action();
    ASSERT_FALSE(QFileInfo::exists(inDownloads("one.rar")));

    Rar* two = queueRun("two.rar", false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Code::RarJobRunning; }, 30000));
    ASSERT_EQ(two->stStatus->text(), "Extraction complete.");
    auto holds = [&] {
        QMap<QString, QByteArray> files;
        for (const QString& n : QDir(inDownloads("Extracted_Files")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            files[n] = fileBytes(inDownloads("Extracted_Files/" + n));
        return files;
    };
    const QMap<QString, QByteArray> expected{
        {"movie.mkv", second}, {"movie (1).mkv", theirs}, {"movie (2).mkv", more}, {"movie (3).mkv", first}};
    EXPECT_EQ(holds(), expected);

    // The same archive again: its own files are replaced, not copied.
    two->StartProcess();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Code::RarJobRunning; }, 30000));
    ASSERT_EQ(two->stStatus->text(), "Extraction complete.");
    EXPECT_EQ(holds(), expected);
}

TEST_F(RarPlacement, AfterErrorsOnlyTheFilesUnrarReportedWholeAreMovedIn)
{
    const QString archive = inDownloads("show.rar");
    writeFile(archive, "");
    Code::fRarApp = executable("damaged-unrar", "d=\"$4\"\n"
                                                "echo \"Extracting from $3\"\necho\n"
                                                "mkdir -p \"${d}sub\"\n"
                                                "printf 'good' > \"${d}sub/good.txt\"\n"
                                                "echo \"Extracting  ${d}sub/good.txt     OK \"\n"
                                                "printf 'bro' > \"${d}broken.bin\"\n"
                                                "echo \"Extracting  ${d}broken.bin     12%\"\n"
                                                "printf 'cut' > \"${d}cut.bin\"\n"
                                                "echo 'Extracting  cut.bin'\n"
                                                "echo 'Total errors: 2'\n");
    Rar* w = startedRunWithLiveTool(archive);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->sh->hasEnded(); }, 10000));
    w->tRar_Action();
    ASSERT_EQ(w->stStatus->text(), "Archive damaged or incomplete.");
    EXPECT_EQ(fileBytes(inDownloads("Extracted_Files/sub/good.txt")), "good");
    EXPECT_FALSE(QFileInfo::exists(inDownloads("Extracted_Files/broken.bin")));
    EXPECT_FALSE(QFileInfo::exists(inDownloads("Extracted_Files/cut.bin")));
    EXPECT_FALSE(QFileInfo::exists(Rar::stagingFolder(archive)));
    EXPECT_TRUE(Unfinished::All().empty());
}

TEST_F(RarPlacement, ARunThatStallsOrWhoseArchiveIsGoneIsNotTakenUpAgain)
{
    Code::DebugOn = true;
    Code::StartDebugMode();
    // A run on an archive that goes later: it ends without a word and
    // leaves what it staged.
    writeFile(inDownloads("gone.rar"), "");
    Rar* cut = startedRun(inDownloads("gone.rar"));
    QDir().mkpath(Rar::stagingFolder(inDownloads("gone.rar")) + "/sub");
    clock.advance(16);
    cut->tRar_Action();
    ASSERT_FALSE(Code::RarJobRunning);
    QFile::remove(inDownloads("gone.rar"));
    // One whose files were being moved in when the program was cut short.
    writeFile(inDownloads("placing.rar"), "");
    cut = startedRun(inDownloads("placing.rar"));
    writeFile(Rar::stagingFolder(inDownloads("placing.rar")) + "/left.bin", "whole");
    writeFile(inDownloads(".unfinished-placing.rar/placing-note"), "");
    clock.advance(16);
    cut->tRar_Action();
    ASSERT_FALSE(Code::RarJobRunning);
    QFile::remove(inDownloads("placing.rar"));

    Code::fRarApp = executable("stalling-unrar", "echo 'Extracting from x.rar'\nexec sleep 30\n");
    const QString archive = inDownloads("show.rar");
    writeFile(archive, "");
    Rar* w = startedRunWithLiveTool(archive);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileBytes(output()).contains("x.rar"); }, 10000));
    w->tRar_Action();
    ASSERT_EQ(Unfinished::All().size(), 1u);
    clock.advance(61);
    w->tRar_Action();
    ASSERT_EQ(w->stStatus->text(), "Archive damaged or incomplete.");
    EXPECT_TRUE(Unfinished::All().empty());

    // A record whose archive has gone since is dropped with what its run
    // had staged, unless its files were being moved in, and nothing is
    // started.
    Unfinished::Add(Unfinished::kRar, inDownloads("gone.rar"));
    Unfinished::Add(Unfinished::kRar, inDownloads("placing.rar"));
    const int windows = QApplication::topLevelWidgets().size();
    for (const Unfinished::Run& run : Unfinished::All())
        Rar::Resume(run);
    EXPECT_TRUE(Unfinished::All().empty());
    EXPECT_FALSE(QFileInfo::exists(inDownloads(".unfinished-gone.rar")));
    EXPECT_EQ(fileBytes(Rar::stagingFolder(inDownloads("placing.rar")) + "/left.bin"), "whole");
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
    EXPECT_TRUE(fileBytes(Code::DebugFile).contains("Rar.Resume: The archive is gone"));
}

TEST_F(RarPlacement, AMemberNameOfUpTo255BytesMeetingAnotherFileKeepsBothAndTheVolumesMayGo)
{
    const QString unrar = installedUnrar();
    ASSERT_FALSE(unrar.isEmpty());
    Code::fRarApp = unrar;
    Code::DeleteWhenDone = "delete";
    const QByteArray e = "\xc3\xa9";  // two bytes: the cut must not split it
    const struct {
        QByteArray member, aside;
    } cases[] = {
        {QByteArray(251, 'a') + ".mkv", QByteArray(247, 'a') + " (1).mkv"},
        {QByteArray(248, 'a') + ".mkv", QByteArray(247, 'a') + " (1).mkv"},
        {QByteArray(240, 'a') + ".mkv", QByteArray(240, 'a') + " (1).mkv"},
        {e.repeated(125) + "x.mkv", e.repeated(123) + " (1).mkv"},
        // An "extension" that leaves no room counts as part of the name.
        {"b." + QByteArray(253, 'c'), "b." + QByteArray(249, 'c') + " (1)"},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member.size());
        ASSERT_LE(c.member.size(), 255);
        ASSERT_LE(c.aside.size(), 255);
        const QString archive = QString("long%1.rar").arg(i++);
        const QByteArray ours = noise(4000, i), theirs = noise(3000, 100 + i);
        QDir(inDownloads("Extracted_Files")).removeRecursively();
        QDir().mkpath(inDownloads("Extracted_Files"));
        writeFile(inDownloads(archive), rarArchive({{c.member, ours}}));
        const QString member = QFile::decodeName(c.member), aside = QFile::decodeName(c.aside);
        writeFile(inDownloads("Extracted_Files/" + member), theirs);

        Rar* w = queueRun(archive, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Code::RarJobRunning; }, 30000));
        EXPECT_EQ(w->stStatus->text(), "Extraction complete.");
        QStringList both{member, aside};
        both.sort();
        EXPECT_EQ(QDir(inDownloads("Extracted_Files")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                  both);
        EXPECT_EQ(fileBytes(inDownloads("Extracted_Files/" + member)), ours);
        EXPECT_EQ(fileBytes(inDownloads("Extracted_Files/" + aside)), theirs);
        EXPECT_FALSE(QFileInfo::exists(Rar::stagingFolder(inDownloads(archive))));
        // Nothing was lost: the volumes may go.
        EXPECT_TRUE(w->tDeleteFiles->isActive());
        w->close();
    }
}

TEST_F(RarPlacement, AFileThatCannotBeMovedInIsKeptWhereTheWindowSaysAndTheVolumesStay)
{
    const QString unrar = installedUnrar();
    ASSERT_FALSE(unrar.isEmpty());
    Code::fRarApp = unrar;
    Code::DeleteWhenDone = "delete";
    const QByteArray movie = noise(5000, 5);
    writeFile(inDownloads("show.rar"), rarArchive({{"movie.mkv", movie}, {"sub/extra.nfo", "nfo"}}));
    // A file of the user's where the folder should be: every move fails.
    writeFile(inDownloads("Extracted_Files"), "the user's");
    for (const bool jobManagerOpen : {false, true}) {
        SCOPED_TRACE(jobManagerOpen);
        desktop().clear();
        if (jobManagerOpen) {
            db::Database conn;
            ASSERT_TRUE(conn.open(Code::fGlobalDB));
            ASSERT_TRUE(conn.exec("Insert into RarJob (Name, State) values ('show.rar', 'Running')"));
            new QTreeWidgetItem(RarJob::instance()->JobList, {"show.rar", "Running", QString::number(conn.lastInsertId())});
        }
        Rar* w = queueRun("show.rar", true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Code::RarJobRunning; }, 30000));
        const QString staging = Rar::stagingFolder(inDownloads("show.rar"));
        EXPECT_EQ(w->stStatus->text(),
                  "Some files could not be moved into \"Extracted_Files\". They are kept in " + staging);
        EXPECT_EQ(fileBytes(staging + "/movie.mkv"), movie);
        EXPECT_EQ(fileBytes(staging + "/sub/extra.nfo"), "nfo");
        EXPECT_EQ(fileBytes(inDownloads("Extracted_Files")), "the user's");
        EXPECT_FALSE(w->tDeleteFiles->isActive());
        EXPECT_EQ(desktop().folders, jobManagerOpen ? QStringList{} : QStringList{downloads});
        if (jobManagerOpen) {
            EXPECT_EQ(RarJob::existing()->JobList->topLevelItem(0)->text(1), "Problem");
        }
        EXPECT_TRUE(QFileInfo::exists(inDownloads("show.rar")));
        EXPECT_TRUE(Unfinished::All().empty());
        w->close();
    }
}

TEST_F(RarPlacement, AnEntryNamedLikeTheStagingFolderIsExtractedLikeAnyOther)
{
    const QString unrar = installedUnrar();
    ASSERT_FALSE(unrar.isEmpty());
    Code::fRarApp = unrar;
    // As a folder and as a file.
    for (const QByteArray entry : {".unfinished-show.rar/inner.txt", ".unfinished-show.rar"}) {
        SCOPED_TRACE(entry.toStdString());
        QDir(inDownloads("Extracted_Files")).removeRecursively();
        writeFile(inDownloads("show.rar"), rarArchive({{entry, "inner"}, {"a.txt", "a"}}));
        Rar* w = queueRun("show.rar", false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Code::RarJobRunning; }, 30000));
        EXPECT_EQ(w->stStatus->text(), "Extraction complete.");
        EXPECT_EQ(fileBytes(inDownloads("Extracted_Files/" + QString::fromUtf8(entry))), "inner");
        EXPECT_EQ(fileBytes(inDownloads("Extracted_Files/a.txt")), "a");
        EXPECT_EQ(QDir(inDownloads("Extracted_Files")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{".unfinished-show.rar", "a.txt"}));
        EXPECT_FALSE(QFileInfo::exists(Rar::stagingFolder(inDownloads("show.rar"))));
        w->close();
    }
}

TEST_F(RarPlacement, FilesMeetingTheirEarlierOutputAreComparedOffTheWindowsThreadAndMovedInAfterAClose)
{
    const QString archive = inDownloads("show.rar");
    writeFile(archive, "");
    Code::DeleteWhenDone = "delete";
    Rar* w = startedRun(archive);
    w->DoDelete = true;
    const QString staging = Rar::stagingFolder(archive);
    const QByteArray big = noise(3 << 20, 8), other = noise(3 << 20, 9);
    QDir().mkpath(inDownloads("Extracted_Files"));
    writeFile(staging + "/same.bin", big);
    writeFile(inDownloads("Extracted_Files/same.bin"), big);
    writeFile(staging + "/other.bin", big);
    writeFile(inDownloads("Extracted_Files/other.bin"), other);
    say(w, "Extracting from " + archive.toUtf8() + "\n\nExtracting  " + staging.toUtf8() + "/same.bin     OK\nExtracting  "
               + staging.toUtf8() + "/other.bin     OK\nAll OK\n");
    // The verdict is in, the bytes are still to be read: the run goes on.
    EXPECT_EQ(w->stStatus->text(), "Extracting...");
    EXPECT_TRUE(Code::RarJobRunning);
    EXPECT_TRUE(w->tRar->isActive());
    EXPECT_FALSE(QFileInfo::exists(inDownloads("Extracted_Files/other (1).bin")));
    EXPECT_TRUE(Unfinished::All().size() == 1);

    // Closed meanwhile: the run still moves its files in, then the window
    // goes.
    QPointer<Rar> closed = w;
    w->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }, 30000));
    EXPECT_FALSE(Code::RarJobRunning);
    QMap<QString, QByteArray> files;
    for (const QString& n : QDir(inDownloads("Extracted_Files")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        files[n] = fileBytes(inDownloads("Extracted_Files/" + n));
    const QMap<QString, QByteArray> expected{{"same.bin", big}, {"other.bin", big}, {"other (1).bin", other}};
    EXPECT_TRUE(files == expected) << files.keys().join(", ").toStdString();
    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_TRUE(Unfinished::All().empty());
    // A closed window removes nothing.
    EXPECT_TRUE(QFileInfo::exists(archive));
}

TEST_F(RarPlacement, AQuitWhileFilesAreComparedMovesNothingAndLeavesTheRunToTheNextStart)
{
    const auto [archive, w, staging, big, other] = startComparing();
    ASSERT_TRUE(Code::RarJobRunning);

    App::instance()->Quit(0);
    w->tRar_Action();
    EXPECT_FALSE(w->tRar->isActive());
    EXPECT_EQ(fileBytes(inDownloads("Extracted_Files/other.bin")), other);
    EXPECT_FALSE(QFileInfo::exists(inDownloads("Extracted_Files/other (1).bin")));
    EXPECT_EQ(fileBytes(staging + "/other.bin"), big);
    const std::vector<Unfinished::Run> runs = Unfinished::All();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].input, archive);
}

TEST_F(RarPlacement, SomethingOfTheUsersWhereTheStagingFolderGoesIsLeftAsItIsAndNothingIsExtracted)
{
    Code::DeleteWhenDone = "delete";
    const QString archive = inDownloads("show.rar");
    const QString root = inDownloads(".unfinished-show.rar");
    const QString elsewhere = testHome() + "/elsewhere";
    const struct {
        const char* what;
        std::function<void()> make;
        std::function<bool()> intact;
    } cases[] = {
        {"a folder",
         [&] {
             QDir().mkpath(root + "/files");
             writeFile(root + "/files/mine.txt", "mine");
         },
         [&] { return fileBytes(root + "/files/mine.txt") == "mine"; }},
        {"a file", [&] { writeFile(root, "mine"); }, [&] { return fileBytes(root) == "mine"; }},
        {"a link to a folder",
         [&] {
             QDir().mkpath(elsewhere + "/files");
             writeFile(elsewhere + "/files/mine.txt", "mine");
             QFile::link(elsewhere, root);
         },
         [&] { return QFileInfo(root).isSymLink() && fileBytes(elsewhere + "/files/mine.txt") == "mine"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(archive, "");
        c.make();
        // As a run starts and as one is taken up again at a start.
        Rar* w = startedRunWithLiveTool(archive);
        EXPECT_EQ(w->stStatus->text(), "Nothing was extracted: " + root + " is in the way.");
        EXPECT_TRUE(c.intact());
        EXPECT_FALSE(Code::RarJobRunning);
        EXPECT_FALSE(w->tRar->isActive());
        EXPECT_TRUE(Unfinished::All().empty());
        w->close();

        QFile::remove(archive);
        Unfinished::Add(Unfinished::kRar, archive);
        for (const Unfinished::Run& run : Unfinished::All())
            Rar::Resume(run);
        EXPECT_TRUE(c.intact());
        EXPECT_TRUE(Unfinished::All().empty());

        QFile::remove(root);
        QDir(root).removeRecursively();
    }
}

TEST_F(RarPlacement, AVerdictWhoseFilesAreGoneIsNoSuccessAndTheVolumesStay)
{
    Code::DeleteWhenDone = "delete";
    const QString archive = inDownloads("show.rar");
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole);
        writeFile(archive, "");
        Rar* w = startedRun(archive);
        w->DoDelete = true;
        const QString staging = Rar::stagingFolder(archive);
        writeFile(staging + "/a.txt", "a");
        // Removed by someone else before the verdict: only the folder unrar
        // wrote into, or the staging folder whole.
        QDir(whole ? inDownloads(".unfinished-show.rar") : staging).removeRecursively();
        say(w, "Extracting from " + archive.toUtf8() + "\n\nExtracting  " + staging.toUtf8() + "/a.txt     OK\nAll OK\n");
        EXPECT_EQ(w->stStatus->text(), "The extracted files are missing from " + staging);
        EXPECT_FALSE(w->tDeleteFiles->isActive());
        EXPECT_FALSE(Code::RarJobRunning);
        EXPECT_TRUE(QFileInfo::exists(archive));
        w->close();
    }
}

TEST_F(RarPlacement, TheStartButtonDoesNotTakeTheGateFromARunWhoseFilesAreBeingCompared)
{
    const auto [archive, w, staging, big, other] = startComparing();
    ASSERT_TRUE(Code::RarJobRunning);

    // The same archive again in another window, and Start pressed there
    // while the first run's files are still to be placed.
    Rar* again = Rar::newWindow();
    again->fInput = archive;
    again->FixPath = 2;
    again->StartProcess();
    ASSERT_EQ(again->stStatus->text(), waiting());
    again->pbStart_Action();
    EXPECT_TRUE(Code::RarJobRunning);
    again->tWait_Action();
    EXPECT_TRUE(again->waitingForTurn());
    EXPECT_EQ(fileBytes(staging + "/other.bin"), big);

    // The first run places its files, then the second one starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->tRar->isActive(); }, 30000));
    EXPECT_EQ(w->stStatus->text(), "Extraction complete.");
    EXPECT_EQ(fileBytes(inDownloads("Extracted_Files/other.bin")), big);
    EXPECT_EQ(fileBytes(inDownloads("Extracted_Files/other (1).bin")), other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !again->waitingForTurn(); }, 10000));
}

TEST_F(RarPlacement, TheStartButtonDoesNotPutASecondRunOnAnArchiveBeingExtracted)
{
    const QString archive = inDownloads("show.rar");
    writeFile(archive, "");
    writeFile(inDownloads("other.rar"), "");
    for (const bool sameArchive : {true, false}) {
        SCOPED_TRACE(sameArchive);
        Code::RarJobRunning = false;
        Rar* w = startedRun(archive);
        writeFile(Rar::stagingFolder(archive) + "/half.bin", "half");
        Rar* later = Rar::newWindow();
        later->fInput = sameArchive ? archive : inDownloads("other.rar");
        later->FixPath = 2;
        later->StartProcess();
        ASSERT_EQ(later->stStatus->text(), waiting());
        later->pbStart_Action();
        // The same archive waits for the run under way; another one may
        // start beside it, as Start is for.
        EXPECT_EQ(Code::RarJobRunning, sameArchive);
        later->tWait_Action();
        EXPECT_EQ(later->waitingForTurn(), sameArchive);
        EXPECT_EQ(fileBytes(Rar::stagingFolder(archive) + "/half.bin"), "half");
        delete later;
        delete w;
    }
}

// A window that waits for its turn while an extraction of the archive is
// under way holds that run's record: a good repair of the set hands the
// archive over to a window that joins the run's record, and the window of
// the run itself waits when it is given a further archive. Closing the
// waiting window gives up only its turn; the record of the extraction under
// way stays for a kill to find, and goes at its verdict.
TEST_F(RarPlacement, ClosingAWindowThatWaitsKeepsTheRecordOfTheExtractionUnderWay)
{
    const QString archive = inDownloads("show.rar");
    writeFile(archive, "");
    writeFile(inDownloads("next.rar"), "");
    for (const bool handedOver : {true, false}) {
        SCOPED_TRACE(handedOver ? "handed over" : "the run's own window");
        Code::RarJobRunning = false;
        Rar* w = startedRun(archive);
        std::vector<Unfinished::Run> runs = Unfinished::All();
        ASSERT_EQ(runs.size(), 1u);
        const qint64 extraction = runs[0].id;

        Rar* waiting = w;
        if (handedOver) {
            const qint64 repair =
                Unfinished::Add(Unfinished::kPar, inDownloads("show.par2"), "delete=1\nrar=" + archive);
            waiting = Rar::newWindow();
            waiting->fInput = archive;
            waiting->DoDelete = true;
            waiting->FixPath = 2;
            waiting->TakeOver(repair);
            waiting->StartProcess();
        } else {
            w->OpenDocumentEvent(inDownloads("next.rar"));
        }
        ASSERT_TRUE(waiting->waitingForTurn());
        waiting->close();

        runs = Unfinished::All();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].id, extraction);
        EXPECT_EQ(runs[0].tool, Unfinished::kRar);
        EXPECT_EQ(runs[0].input, archive);

        say(w, "Extracting from " + archive.toUtf8() + "\n\nAll OK\n");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w->tRar->isActive(); }, 10000));
        EXPECT_TRUE(Unfinished::All().empty());
        endToolWindows();
    }
}

// The extraction under way ends, by its verdict or by falling silent, while
// a window that a repair handed the same archive to waits with its record:
// the record stays for the waiting window's run, which keeps it to its own
// verdict.
TEST_F(RarPlacement, AnExtractionThatEndsLeavesTheRecordOfAHandOverThatWaits)
{
    const QString archive = inDownloads("show.rar");
    writeFile(archive, "");
    for (const bool verdict : {true, false}) {
        SCOPED_TRACE(verdict ? "verdict" : "fell silent");
        Code::RarJobRunning = false;
        Rar* w = startedRun(archive);
        ASSERT_EQ(Unfinished::All().size(), 1u);
        const qint64 extraction = Unfinished::All()[0].id;
        Rar* handedOver = Rar::newWindow();
        handedOver->fInput = archive;
        handedOver->DoDelete = true;
        handedOver->FixPath = 2;
        handedOver->TakeOver(Unfinished::Add(Unfinished::kPar, inDownloads("show.par2"), "delete=1\nrar=" + archive));
        handedOver->StartProcess();
        ASSERT_TRUE(handedOver->waitingForTurn());
        // Its turn comes once the record has been looked at.
        handedOver->tWait->stop();

        say(w, "Extracting from " + archive.toUtf8() + "\n\n" + (verdict ? "All OK\n" : ""));
        if (!verdict) {
            clock.advance(61);
            w->tRar_Action();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w->tRar->isActive(); }, 10000));
        std::vector<Unfinished::Run> runs = Unfinished::All();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].id, extraction);
        EXPECT_EQ(runs[0].input, archive);
        EXPECT_EQ(runs[0].extra, "DoDelete");

        handedOver->tWait_Action();
        handedOver->tDeleteOutput_Action();
        ASSERT_TRUE(QTest::qWaitFor([&] { return handedOver->sh->hasEnded(); }, 10000));
        runs = Unfinished::All();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].id, extraction);
        say(handedOver, "Extracting from " + archive.toUtf8() + "\n\nAll OK\n");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !handedOver->tRar->isActive(); }, 10000));
        EXPECT_TRUE(Unfinished::All().empty());
        endToolWindows();
    }
}

// A job's extraction ends while a window that a repair handed the archive
// to waits with the run's record: the record is the hand-over's now, which
// is for no job, so the job's end does not take it off the record, and a
// kill leaves it to the next start.
TEST_F(RarPlacement, ARecordLeftToAHandOverOutlivesTheJobWhoseRunEnded)
{
    const QString archive = inDownloads("show.rar");
    writeFile(archive, "");
    db::Database conn;
    ASSERT_TRUE(conn.open(Code::fGlobalDB));
    ASSERT_TRUE(conn.exec("Insert into RarJob (Name, State) values ('show.rar', 'Running')"));
    const qint64 job = conn.lastInsertId();
    Rar* w = Rar::newWindow();
    w->fInput = archive;
    w->FixPath = 2;
    w->Job = QString("RarJob %1").arg(job);
    w->StartProcess();
    w->tDeleteOutput_Action();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->sh->hasEnded(); }, 10000));
    ASSERT_EQ(Unfinished::All().size(), 1u);
    const qint64 extraction = Unfinished::All()[0].id;
    Rar* handedOver = Rar::newWindow();
    handedOver->fInput = archive;
    handedOver->FixPath = 2;
    handedOver->TakeOver(Unfinished::Add(Unfinished::kPar, inDownloads("show.par2"), "delete=0\nrar=" + archive));
    handedOver->StartProcess();
    ASSERT_TRUE(handedOver->waitingForTurn());
    handedOver->tWait->stop();

    say(w, "Extracting from " + archive.toUtf8() + "\n\nAll OK\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->tRar->isActive(); }, 10000));
    ASSERT_TRUE(conn.exec("Update RarJob Set State='Complete' where ID=?", {job}));
    std::vector<Unfinished::Run> runs = Unfinished::All();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].id, extraction);
    EXPECT_EQ(runs[0].job, QString());

    // Killed here: the next start takes the extraction up.
    App::instance()->ResumeUnfinished();
    runs = Unfinished::All();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].id, extraction);
    int takenUp = 0;
    for (QWidget* x : QApplication::topLevelWidgets())
        if (auto* r = qobject_cast<Rar*>(x); r && r != w && r != handedOver && r->fInput == archive)
            ++takenUp;
    EXPECT_EQ(takenUp, 1);
}
