// A PAR run of its own (the runs both tool windows share are in
// ToolRunTest): the command line, a real repair, a window closed during
// one, stalls and a refused file.

#include "ParFixture.h"

#include "core/DebugLog.h"
#include "postprocess/rar/Rar.h"

#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QPushButton>
#include <QTreeWidget>

using ParRun = ParFixture;

namespace {

// Builds a repeatable block of pseudo-random bytes, so a test can write a file and later compare
// it byte for byte. Each seed gives its own stream.
QByteArray pattern(int size, int seed)
{
    QByteArray b(size, '\0');
    // The seed is spread by a multiply, and the +1 keeps the start nonzero even for seed 0. For
    // example, seed 1 starts at 2654435762.
    quint32 x = static_cast<quint32>(seed) * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        // A linear congruential step that wraps modulo 2^32 through unsigned overflow.
        x = x * 1103515245u + 12345u;
        // Each byte takes the top 8 bits of the state, because the low bits of this kind of
        // generator repeat on short cycles.
        b[i] = static_cast<char>(x >> 24);
    }
    return b;
}

}  // namespace

// Runs the installed par2 against a set it really made and damaged, then checks the repair, the
// file list and the delete-when-done clean-up.
TEST_F(ParRun, RepairsADamagedSetWithTheRealPar2AndCleansUp)
{
    const QString par2 = QStandardPaths::findExecutable("par2");
    ASSERT_FALSE(par2.isEmpty()) << "par2 must be installed";
    // The window must launch the real par2, not the fixture's tool.
    Code::fParApp = par2;
    const QByteArray original = pattern(40000, 1);
    writeFile(inDownloads("a file.bin"), original);
    writeFile(inDownloads("info.nfo"), pattern(3000, 2));
    writeFile(inDownloads("movie.part01.rar"), pattern(20000, 3));
    QProcess create;
    create.setWorkingDirectory(downloads);
    // Makes 4096-byte blocks with 30% recovery data in a single volume file. The names are passed
    // as separate arguments, so the space in "a file.bin" needs no quoting.
    create.start(par2, {"create", "-q", "-q", "-s4096", "-r30", "-n1", "set.par2", "a file.bin", "info.nfo",
                        "movie.part01.rar"});
    ASSERT_TRUE(create.waitForFinished(30000));
    ASSERT_EQ(create.exitCode(), 0);
    QByteArray damaged = original;
    // Overwrites 8 bytes at offset 5000, inside the second 4096-byte block, so there is one
    // damaged block for par2 to rebuild.
    damaged.replace(5000, 8, "XXXXXXXX");
    writeFile(inDownloads("a file.bin"), damaged);
    const QStringList recovery = QDir(downloads).entryList({"set.vol*.par2"});
    // With -n1 there is exactly one recovery volume; its name is later expected in Done.
    ASSERT_EQ(recovery.size(), 1);

    // As the queue starts a run on a complete set.
    Code::DeleteWhenDone = "delete";
    Par* w = queueRun("set.par2", true);
    // If the gate never opens, the window's status text is printed as the failure reason.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Code::ParJobRunning; }, 60000)) << w->stStatus->text().toStdString();

    EXPECT_EQ(w->stStatus->text(), "Repair complete.");
    EXPECT_EQ(fileBytes(inDownloads("a file.bin")), original);
    EXPECT_EQ(w->sh->program(), par2);
    // The set is named by its full path, so the repair does not depend on the process's working
    // directory.
    EXPECT_EQ(w->sh->arguments(), (QStringList{"repair", inDownloads("set.par2")}));
    QStringList names;
    for (int i = 0; i < w->List->topLevelItemCount(); ++i)
        names << w->List->topLevelItem(i)->text(0) + "=" + w->List->topLevelItem(i)->text(1);
    EXPECT_TRUE(names.contains("a file.bin=found")) << names.join(", ").toStdString();
    EXPECT_TRUE(names.contains("info.nfo=found"));
    // Done lists the main .par2 first, then the recovery volume.
    EXPECT_EQ(w->Done, (QStringList{"set.par2", recovery[0]}));
    EXPECT_EQ(w->Ancillary, QStringList{"info.nfo"});
    // The archive goes on to a RAR window of its own; the clean-up waits
    // for its timer.
    EXPECT_EQ(w->fRAR, inDownloads("movie.part01.rar"));
    // The clean-up is deferred onto a timer rather than done at once. Until it fires, par2's ".1"
    // backup of the damaged file is still on disk.
    ASSERT_TRUE(w->tDeleteFiles->isActive());
    EXPECT_TRUE(QFile::exists(inDownloads("a file.bin.1")));

    // Fires the timer's slot directly instead of waiting out its interval.
    w->tDeleteFiles_Action();
    // Only the repaired file and the archive are left. The par2 files, the ".1" backup and the
    // ancillary .nfo are all removed.
    EXPECT_EQ(QDir(downloads).entryList(QDir::Files), (QStringList{"a file.bin", "movie.part01.rar"}));
    EXPECT_FALSE(w->tDeleteFiles->isActive());
}

// Checks how the file name and FixPath decide the par2 arguments, including a name with quotes and
// an apostrophe.
TEST_F(ParRun, ThePar2CommandLine)
{
    const struct {
        const char* file;
        int fixPath;
        bool named;
    } cases[] = {
        {"set.par2", 1, true}, {"set.par2", 2, true}, {"it's a \"set\".PAR2", 2, true},
        {"set.par2", 0, false}, {"set.par2", 7, false},
    };
    for (const auto& c : cases) {
        // Each case claims the global job gate, so it is reset to let the next window start.
        Code::ParJobRunning = false;
        Par* w = Par::newWindow();
        w->fInput = inDownloads(c.file);
        w->FixPath = c.fixPath;
        w->StartProcess();
        // The process is only set up once this slot runs, so the checks on sh must come after it.
        w->tDeleteOutput_Action();
        EXPECT_EQ(w->sh->program(), "/bin/true");
        // FixPath 1 and 2 pass the full path as one argument, unquoted. 0 and 7 pass an empty
        // argument in its place.
        EXPECT_EQ(w->sh->arguments(), (QStringList{"repair", c.named ? inDownloads(c.file) : QString()})) << c.file;
        EXPECT_EQ(w->sh->outputFile(), output());
        EXPECT_EQ(w->Attempts, 1);
        // Once started, the window polls the run every 250 ms.
        EXPECT_EQ(w->tPar->interval(), 250);
        EXPECT_EQ(w->stStatus->text(), QString("File selected: ") + c.file + ". Starting...");
        EXPECT_FALSE(w->pbSelectFile->isEnabled());
        // Each case uses a fresh window, so no state carries over between cases.
        delete w;
    }
}





TEST_F(ParRun, ClosingTheWindowLeavesARealRepairGoingToItsVerdict)
{
    const QString par2 = QStandardPaths::findExecutable("par2");
    ASSERT_FALSE(par2.isEmpty()) << "par2 must be installed";
    const QByteArray original = pattern(30000, 4);
    writeFile(inDownloads("data.bin"), original);
    QProcess create;
    create.setWorkingDirectory(downloads);
    create.start(par2, {"create", "-q", "-q", "-s4096", "-r30", "-n1", "set.par2", "data.bin"});
    ASSERT_TRUE(create.waitForFinished(30000));
    ASSERT_EQ(create.exitCode(), 0);
    QByteArray damaged = original;
    damaged.replace(100, 8, "XXXXXXXX");
    writeFile(inDownloads("data.bin"), damaged);
    // The callback runs while the run is held and the window has been closed, so the file must
    // still be damaged at that point.
    ASSERT_NO_FATAL_FAILURE(closeDuringHeldRun(par2, "set.par2", [&] {
        EXPECT_EQ(fileBytes(inDownloads("data.bin")), damaged);
    }));
    // Once released, the repair ends as it would have, and the file is restored.
    EXPECT_EQ(fileBytes(inDownloads("data.bin")), original);
    // A closed window removes nothing.
    EXPECT_TRUE(QFile::exists(inDownloads("set.par2")));
    // The ".1" backup par2 left is still there, which shows that no clean-up ran.
    EXPECT_TRUE(QFile::exists(inDownloads("data.bin.1")));
}

TEST_F(ParRun, Par2FallingSilentForAMinuteLeavesTheRunIncomplete)
{
    // The same stall is run once without and once with opening the downloads folder.
    for (bool openFolder : {false, true}) {
        Code::ParJobRunning = false;
        desktop().clear();
        // A script that prints one Loading line, then sleeps 30 s without further output.
        Code::fParApp = executable("stalling-par2", "echo 'Loading \"set.par2\".'\nexec sleep 30\n");
        Par* w = startedRunWithLiveTool();
        w->OpenDownloadsFolder = openFolder;
        // Waits until the script's line has reached the output file, so the next poll has
        // something to read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fileBytes(output()).isEmpty(); }, 10000));
        // The first poll parses the Loading line, which puts set.par2 in Done.
        w->tPar_Action();
        ASSERT_EQ(w->Done, QStringList{"set.par2"});
        // At 59 s of silence on the fake clock the run is still under a minute, so polling goes
        // on.
        clock.advance(59);
        w->tPar_Action();
        EXPECT_TRUE(w->tPar->isActive());
        // 59 + 2 = 61 s, past the minute, so the next poll gives up on the run.
        clock.advance(2);
        w->tPar_Action();
        EXPECT_EQ(w->stStatus->text(), "Process incomplete.");
        EXPECT_FALSE(w->tPar->isActive());
        EXPECT_TRUE(w->pbSelectFile->isEnabled());
        EXPECT_EQ(desktop().folders, openFolder ? QStringList{downloads} : QStringList{});
        EXPECT_EQ(desktop().beeps, 1);
        // The silent par2 is ended; the gate goes once it has ended.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Code::ParJobRunning; }, 10000));
        EXPECT_TRUE(w->sh->hasEnded());
        delete w;
    }
}

// par2 is given a plain text file; the run must end as incomplete and release the gate.
TEST_F(ParRun, Par2RefusingADroppedFileEndsTheRunAndFreesTheGate)
{
    Code::fParApp = QStandardPaths::findExecutable("par2");
    ASSERT_FALSE(Code::fParApp.isEmpty());
    writeFile(testHome() + "/notes.txt", "not a PAR file\n");
    Par* w = Par::instance();
    w->DoDelete = true;
    // With two files dropped, only the first is taken; FixPath becomes 1 and the DoDelete choice
    // is kept.
    w->pbSelectFile_DropObject({testHome() + "/notes.txt", testHome() + "/second.par2"});
    EXPECT_EQ(w->fInput, testHome() + "/notes.txt");
    EXPECT_EQ(w->FixPath, 1);
    EXPECT_TRUE(w->DoDelete);
    w->tDeleteOutput_Action();
    EXPECT_EQ(w->sh->arguments(), (QStringList{"repair", testHome() + "/notes.txt"}));
    // par2 exits on its own because it cannot read the file as a PAR set.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->sh->hasEnded(); }, 10000));
    // The first poll after the exit still keeps the timer going.
    w->tPar_Action();
    EXPECT_TRUE(w->tPar->isActive());
    // After 16 more seconds on the fake clock, the ended run is given up. Attempts stays at 1, so
    // there is no retry.
    clock.advance(16);
    w->tPar_Action();
    EXPECT_EQ(w->stStatus->text(), "Process incomplete.");
    EXPECT_EQ(w->Attempts, 1);
    EXPECT_FALSE(Code::ParJobRunning);
    EXPECT_EQ(desktop().beeps, 1);
}
