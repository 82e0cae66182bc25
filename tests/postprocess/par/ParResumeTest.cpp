// A repair cut short by the end of the program is taken up at the next
// start, and every repair finds the blocks par2 left in the copies of the
// damaged files it replaced.

#include "ParFixture.h"

#include "app/App.h"
#include "postprocess/Unfinished.h"

#include <QElapsedTimer>
#include <QPointer>

using ParResume = ParFixture;

namespace {

std::vector<Par*> parWindows()
{
    std::vector<Par*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<Par*>(w); p && p->isVisible())
            out.push_back(p);
    return out;
}

QStringList recordedInputs()
{
    QStringList inputs;
    for (const Unfinished::Run& run : Unfinished::All())
        if (run.tool == Unfinished::kPar)
            inputs << run.input;
    return inputs;
}

}  // namespace

// A damaged file already moved aside to "a.bin.1" by an earlier run, with a
// truncated "a.bin" in its place: the blocks that are only in the copy are
// more than the recovery volumes hold.
TEST_F(ParResume, ARunFindsTheBlocksInTheCopyOfADamagedFile)
{
    if (realPar2().isEmpty())
        GTEST_SKIP() << "par2 is not installed";
    Code::fParApp = realPar2();
    const auto original = makeSet("set", {{"a.bin", 600000}, {"b.bin", 600000}, {"c.bin", 400000}}, 10);
    ASSERT_TRUE(QFile::rename(inDownloads("a.bin"), inDownloads("a.bin.1")));
    writeFile(inDownloads("a.bin"), original["a.bin"].left(60000));

    Par* w = queueRun("set.par2", false);
    EXPECT_EQ(verdictOf(w), "Repair complete.");
    EXPECT_TRUE(fileBytes(inDownloads("a.bin")) == original["a.bin"]);
    EXPECT_TRUE(recordedInputs().isEmpty());
}

// The program ends while par2 writes the repaired files: at the next start
// the repair is taken up and the set comes out whole.
TEST_F(ParResume, ARepairCutShortIsTakenUpAtTheNextStart)
{
    if (realPar2().isEmpty())
        GTEST_SKIP() << "par2 is not installed";
    Code::fParApp = realPar2();
    const auto original =
        makeSet("set", {{"a.bin", 1200000}, {"b.bin", 1200000}, {"c.bin", 800000}}, 10);
    damage("a.bin", 100000);
    damage("b.bin", 900000);

    QPointer<Par> w = queueRun("set.par2", false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->sh->isRunning(); }, 20000));
    // Cut as soon as par2 has moved a damaged file aside, the way the quit
    // ends a tool.
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(inDownloads("a.bin.1")) && !QFile::exists(inDownloads("b.bin.1")) && w->sh->isRunning()
           && waited.elapsed() < 240000) {
    }
    platform::ToolRunner::endAll();
    ASSERT_TRUE(QFile::exists(inDownloads("a.bin.1")) || QFile::exists(inDownloads("b.bin.1")));
    ASSERT_FALSE(fileBytes(inDownloads("a.bin")) == original["a.bin"]
                 && fileBytes(inDownloads("b.bin")) == original["b.bin"])
        << "par2 finished before it was ended";
    // The program goes; the run stays on record.
    w->close();
    delete w.data();
    EXPECT_EQ(recordedInputs(), QStringList{inDownloads("set.par2")});

    // The next start.
    Code::ParJobRunning = false;
    App::instance()->ResumeUnfinished();
    const std::vector<Par*> resumed = parWindows();
    ASSERT_EQ(resumed.size(), 1u);
    EXPECT_EQ(verdictOf(resumed.front()), "Repair complete.");
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
        EXPECT_TRUE(fileBytes(inDownloads(name)) == original[name]) << name;
    EXPECT_TRUE(recordedInputs().isEmpty());
}

// The record stays only for a run the end of the program cut: a verdict and
// a run that fell silent drop it, and a file that is gone is not taken up.
TEST_F(ParResume, OnlyARunCutByTheEndOfTheProgramStaysOnRecord)
{
    writeFile(inDownloads("set.par2"), "par");
    Par* w = startedRun();
    EXPECT_EQ(recordedInputs(), QStringList{inDownloads("set.par2")});
    say(w, "Loading \"set.par2\".\nYou need 3 more recovery blocks to be able to repair.\n");
    EXPECT_TRUE(recordedInputs().isEmpty());
    w->close();

    Code::ParJobRunning = false;
    w = startedRun();
    EXPECT_EQ(recordedInputs().size(), 1);
    clock.advance(61);
    w->tPar_Action();
    EXPECT_EQ(w->stStatus->text(), "Process incomplete.");
    EXPECT_TRUE(recordedInputs().isEmpty());
    w->close();

    Unfinished::Add(Unfinished::kPar, inDownloads("gone.par2"));
    Code::ParJobRunning = false;
    App::instance()->ResumeUnfinished();
    for (Par* p : parWindows())
        EXPECT_NE(p->fInput, inDownloads("gone.par2"));
    EXPECT_TRUE(recordedInputs().isEmpty());
}

// A taken-up repair waits for its turn like any run, keeps its record while
// it waits, and is not started twice.
TEST_F(ParResume, ATakenUpRepairWaitsForItsTurnAndIsNotStartedTwice)
{
    writeFile(inDownloads("set.par2"), "par");
    writeFile(inDownloads("set.vol00+01.par2"), "par");
    Unfinished::Add(Unfinished::kPar, inDownloads("set.par2"), "delete=1\nrar=" + inDownloads("set.rar"));
    Code::ParJobRunning = true;  // another run holds the gate
    App::instance()->ResumeUnfinished();
    App::instance()->ResumeUnfinished();
    std::vector<Par*> windows = parWindows();
    ASSERT_EQ(windows.size(), 1u);
    Par* w = windows.front();
    EXPECT_EQ(w->stStatus->text(), waiting());
    EXPECT_TRUE(w->DoDelete);
    EXPECT_EQ(w->fRAR, inDownloads("set.rar"));
    EXPECT_EQ(w->FixPath, 2);
    EXPECT_TRUE(Par::ResumedRunOf(inDownloads("set.vol00+01.par2")));
    EXPECT_FALSE(Par::ResumedRunOf(inDownloads("set.extras.par2")));
    EXPECT_EQ(recordedInputs().size(), 1);

    // Given up by closing its window while it waits.
    w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(recordedInputs().isEmpty());
    EXPECT_FALSE(Par::ResumedRunOf(inDownloads("set.par2")));
}
