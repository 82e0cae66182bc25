// A repair cut short by the end of the program is taken up at the next
// start, and every repair finds the blocks par2 left in the copies of the
// damaged files it replaced.

#include "ParFixture.h"

#include "app/App.h"
#include "postprocess/Unfinished.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QUrl>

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

namespace {

// The database's layout: every table, index and their statements.
QStringList schemaOf(const QString& file)
{
    db::Database conn;
    EXPECT_TRUE(conn.open(file));
    QStringList out;
    for (const db::Row& r : conn.query("Select type, name, sql from sqlite_master order by name"))
        out << r.text("type") + " " + r.text("name") + ": " + r.text("sql");
    return out;
}

int tablesOf(const QString& file)
{
    db::Database conn;
    EXPECT_TRUE(conn.open(file));
    return static_cast<int>(conn.query("Select name from sqlite_master where type='table'").size());
}

QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

// The program ends through File > Exit.
void quitProgram()
{
    App::instance()->Quit(0);
    endToolWindows();
}

}  // namespace

// A repair cut short by the quit and taken up at the next start is kept on
// record beside the database, whose layout stays as it was made.
TEST_F(ParResume, ACutRunAndItsTakingUpLeaveTheDatabasesLayoutAsItWas)
{
    const QStringList layout = schemaOf(Code::fGlobalDB);
    ASSERT_EQ(tablesOf(Code::fGlobalDB), 21);
    const QByteArray go = testHome().toUtf8() + "/go";
    const QString standIn = executable("par2-stand-in", "printf 'Loading \"set.par2\".\\n'\n"
                                                        "while [ ! -e '" + go + "' ]; do sleep 0.05; done\n"
                                                        "printf 'Repair complete.\\n'\n");
    Code::fParApp = standIn;
    writeFile(inDownloads("set.par2"), "par");
    QPointer<Par> w = queueRun("set.par2", false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->Done.contains("set.par2"); }, 20000));

    quitProgram();
    EXPECT_EQ(recordedInputs(), QStringList{inDownloads("set.par2")});
    EXPECT_TRUE(QFileInfo(Unfinished::FilePath()).isFile());
    EXPECT_EQ(schemaOf(Code::fGlobalDB), layout);

    writeFile(QString::fromUtf8(go), "");
    startApp();
    Code::ParJobRunning = false;
    Code::fParApp = standIn;
    useDownloadsFolder();
    ASSERT_TRUE(QTest::qWaitFor([&] { return parWindows().size() == 1; }, 10000));
    EXPECT_EQ(verdictOf(parWindows().front()), "Repair complete.");
    EXPECT_TRUE(recordedInputs().isEmpty());
    EXPECT_EQ(schemaOf(Code::fGlobalDB), layout);
    EXPECT_EQ(tablesOf(Code::fGlobalDB), 21);
}

// The record is read line by line: a line that makes no sense is passed
// over, a record that cannot be read or written breaks nothing, every write
// replaces the file whole, and an id is never given twice.
TEST_F(ParResume, TheRecordPassesOverWhatItCannotReadAndIsWrittenWhole)
{
    const QString file = Unfinished::FilePath();
    ASSERT_EQ(QFileInfo(file).absolutePath(), Code::AppDataFolder);
    writeFile(file, "garbage\nR\tx\tpar\t%2Fa\nR\t7\tpar\t" + QUrl::toPercentEncoding(inDownloads("set.par2"))
                        + "\tdelete%3D0%0Arar%3D\nR\t8\t\t%2Fb\n\xff\xfe\tR\nR\t9\trar\n");
    std::vector<Unfinished::Run> runs = Unfinished::All();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].id, 7);
    EXPECT_EQ(runs[0].input, inDownloads("set.par2"));
    EXPECT_EQ(runs[0].extra, "delete=0\nrar=");

    const QString odd = inDownloads("a\tb\nc,d%.rar");
    const qint64 id = Unfinished::Add(Unfinished::kRar, odd, "x", {"e,f.1", "g\th.2"});
    EXPECT_GT(id, 7);
    runs = Unfinished::All();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].input, odd);
    EXPECT_EQ(runs[1].before, (QStringList{"e,f.1", "g\th.2"}));
    EXPECT_EQ(QDir(Code::AppDataFolder).entryList({"Unfinished*"}, QDir::Files | QDir::Hidden), QStringList{"Unfinished.txt"});
    EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

    Unfinished::Remove(7);
    Unfinished::Remove(id);
    EXPECT_TRUE(Unfinished::All().empty());
    EXPECT_GT(Unfinished::Add(Unfinished::kPar, inDownloads("set.par2")), id);

    // A folder where the file should be: nothing is on record, nothing can
    // be recorded, and nothing breaks.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkdir(file));
    EXPECT_EQ(Unfinished::Add(Unfinished::kPar, inDownloads("set.par2")), 0);
    EXPECT_TRUE(Unfinished::All().empty());
    Unfinished::Remove(id);
    App::instance()->ResumeUnfinished();
    EXPECT_TRUE(parWindows().empty());
    QDir().rmdir(file);
}

// Two cuts during the repair: the first moved the damaged file aside to
// "a.bin.1", the next run moved the first's half-written file to "a.bin.2",
// and the second's is "a.bin". The repair taken up at the next start ends
// well and removes the half-written copies; the damaged file's copy stays
// with the delete policy "off", and so do the copies that stood there before
// the first run.
TEST_F(ParResume, ATakenUpRepairRemovesTheCopiesOnlyTheCutRunsMade)
{
    if (realPar2().isEmpty())
        GTEST_SKIP() << "par2 is not installed";
    const auto original = makeSet("set", {{"a.bin", 600000}, {"b.bin", 400000}}, 20);
    damage("a.bin", 1000);
    const QByteArray damaged = fileBytes(inDownloads("a.bin"));
    writeFile(inDownloads("b.bin.1"), "an older repair's copy");
    writeFile(inDownloads("other.bin.2"), "another set's copy");

    Code::fParApp = executable("par2-cut", "printf 'Loading \"set.par2\".\\n'\nexec sleep 60\n");
    QPointer<Par> w = queueRun("set.par2", false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->Done.contains("set.par2"); }, 20000));
    quitProgram();
    ASSERT_TRUE(QFile::rename(inDownloads("a.bin"), inDownloads("a.bin.1")));
    writeFile(inDownloads("a.bin.2"), original["a.bin"].left(200000));
    writeFile(inDownloads("a.bin"), original["a.bin"].left(100000));
    const QStringList left = filesIn(downloads);

    startApp();
    Code::ParJobRunning = false;
    Code::fParApp = realPar2();
    useDownloadsFolder();
    Code::DeleteWhenDone = "off";
    ASSERT_TRUE(QTest::qWaitFor([&] { return parWindows().size() == 1; }, 10000));
    ASSERT_EQ(verdictOf(parWindows().front()), "Repair complete.");
    EXPECT_TRUE(fileBytes(inDownloads("a.bin")) == original["a.bin"]);
    EXPECT_TRUE(fileBytes(inDownloads("a.bin.1")) == damaged);
    QStringList expected = left;
    expected.removeAll("a.bin.2");
    EXPECT_EQ(filesIn(downloads), expected);
    EXPECT_TRUE(recordedInputs().isEmpty());
}

// The quit comes before the first removal pass of a good repair that handed
// its archive to an extraction: the removal waits on record for the
// extraction taken up at the next start, and is done once it ends well.
TEST_F(ParResume, ARemovalTheVerdictAllowedIsDoneOnceTheTakenUpExtractionEndsWell)
{
    Code::DeleteWhenDone = "delete";
    const QStringList pars{"relE.par2", "relE.vol00+01.par2", "relE.vol01+02.par2"};
    for (const QString& name : pars + QStringList{"relE.rar", "relE.nfo", "relEx.par2"})
        writeFile(inDownloads(name), "x");
    Code::fParApp = executable("par2-good", "printf 'Loading \"relE.par2\".\\nLoaded 4 new packets\\n"
                                            "Loading \"relE.vol00+01.par2\".\\nLoaded 2 new packets\\n"
                                            "Loading \"relE.vol01+02.par2\".\\nLoaded 2 new packets\\n"
                                            "Loading \"relEx.par2\".\\nLoaded 2 new packets\\n"
                                            "Verifying source files:\\nTarget: \"relE.rar\" - found.\\n"
                                            "Target: \"relE.nfo\" - found.\\n"
                                            "All files are correct, repair is not required.\\n'\n");
    const QByteArray go = testHome().toUtf8() + "/go";
    const QString unrar = executable("unrar-held", "echo \"Extracting from $3\"\n"
                                                   "while [ ! -e '" + go + "' ]; do sleep 0.05; done\n"
                                                   "echo\necho 'All OK'\n");
    Code::fRarApp = unrar;
    Par* w = queueRun("relE.par2", false);
    ASSERT_EQ(verdictOf(w), "All files are correct, repair is not required.");
    ASSERT_TRUE(w->tDeleteFiles->isActive());
    auto extracting = [] {
        for (const Unfinished::Run& run : Unfinished::All())
            if (run.tool == Unfinished::kRar)
                return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(extracting, 10000));

    quitProgram();
    for (const QString& name : pars + QStringList{"relE.nfo"})
        EXPECT_TRUE(QFile::exists(inDownloads(name))) << name.toStdString();

    startApp();
    Code::ParJobRunning = false;
    Code::RarJobRunning = false;
    Code::fRarApp = unrar;
    useDownloadsFolder();
    Code::DeleteWhenDone = "delete";
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileBytes(output().replace("unPar", "unRar")).contains("Extracting"); },
                                10000));
    for (const QString& name : pars)
        EXPECT_TRUE(QFile::exists(inDownloads(name))) << "removed before the extraction ended: " << name.toStdString();

    writeFile(QString::fromUtf8(go), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !extracting() && !Code::RarJobRunning; }, 10000));
    for (const QString& name : pars + QStringList{"relE.nfo"})
        EXPECT_FALSE(QFile::exists(inDownloads(name))) << name.toStdString();
    EXPECT_TRUE(QFile::exists(inDownloads("relEx.par2")));
    EXPECT_TRUE(Unfinished::All().empty());
}

// Without an extraction the removal the quit cut short is done at the next
// start; a PAR window the user closed has given its removal up.
TEST_F(ParResume, ARemovalCutShortByTheQuitIsDoneAtTheNextStartOneClosedIsNot)
{
    Code::fParApp = executable("par2-good", "printf 'Loading \"set.par2\".\\nLoaded 4 new packets\\n"
                                            "Loading \"set.vol00+01.par2\".\\nLoaded 2 new packets\\n"
                                            "Repair complete.\\n'\n");
    for (const bool closedFirst : {false, true}) {
        Code::DeleteWhenDone = "delete";
        Code::ParJobRunning = false;
        for (const char* name : {"set.par2", "set.vol00+01.par2"})
            writeFile(inDownloads(name), "x");
        QPointer<Par> w = queueRun("set.par2", false);
        ASSERT_EQ(verdictOf(w), "Repair complete.");
        ASSERT_TRUE(w->tDeleteFiles->isActive());
        if (closedFirst)
            w->close();
        quitProgram();

        const QString fParApp = Code::fParApp;
        startApp();
        useDownloadsFolder();
        Code::fParApp = fParApp;
        Code::DeleteWhenDone = "delete";
        QTest::qWait(50);
        EXPECT_EQ(QFile::exists(inDownloads("set.par2")), closedFirst);
        EXPECT_EQ(QFile::exists(inDownloads("set.vol00+01.par2")), closedFirst);
        EXPECT_TRUE(Unfinished::All().empty());
    }
}

// The removal on record goes by what it noted of each file, never by the
// name alone: a file downloaded anew under an old name before the next start
// stays, and so does everything while the delete policy is "off".
TEST_F(ParResume, ARemovalOnRecordTakesOnlyTheFilesItNoted)
{
    Code::fParApp = executable("par2-good", "printf 'Loading \"set.par2\".\\nLoaded 4 new packets\\n"
                                            "Loading \"set.vol00+01.par2\".\\nLoaded 2 new packets\\n"
                                            "Verifying source files:\\nTarget: \"set.nfo\" - found.\\n"
                                            "Repair complete.\\n'\n");
    for (const QString& policy : {QStringLiteral("delete"), QStringLiteral("off")}) {
        Code::DeleteWhenDone = "delete";
        Code::ParJobRunning = false;
        for (const char* name : {"set.par2", "set.vol00+01.par2", "set.nfo"})
            writeFile(inDownloads(name), "x");
        QPointer<Par> w = queueRun("set.par2", false);
        ASSERT_EQ(verdictOf(w), "Repair complete.");
        ASSERT_TRUE(w->tDeleteFiles->isActive());
        quitProgram();
        // A new download of the same name, before the next start.
        writeFile(inDownloads("set.vol00+01.par2"), "a new set's volume");

        const QString fParApp = Code::fParApp;
        startApp();
        useDownloadsFolder();
        Code::fParApp = fParApp;
        Code::DeleteWhenDone = policy;
        App::instance()->ResumeUnfinished();
        const bool removes = policy == "delete";
        EXPECT_EQ(QFile::exists(inDownloads("set.par2")), !removes) << policy.toStdString();
        EXPECT_EQ(QFile::exists(inDownloads("set.nfo")), !removes) << policy.toStdString();
        EXPECT_TRUE(fileBytes(inDownloads("set.vol00+01.par2")) == "a new set's volume") << policy.toStdString();
        EXPECT_TRUE(Unfinished::All().empty());
    }
}

// Ids at the end of their range are no ids of ours, and a file beyond the
// read limit yields no line cut off by it.
TEST_F(ParResume, TheRecordTakesNoIdItCannotCountOnFrom)
{
    const QString file = Unfinished::FilePath();
    const QByteArray last = QByteArray::number(std::numeric_limits<qint64>::max());
    writeFile(file, "N\t" + last + "\nR\t" + last + "\tpar\t%2Fa\nR\t3\tpar\t%2Fb\n");
    std::vector<Unfinished::Run> runs = Unfinished::All();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].id, 3);
    const qint64 id = Unfinished::Add(Unfinished::kPar, "/c");
    EXPECT_GT(id, 3);
    EXPECT_LT(id, qint64(1) << 53);

    QByteArray big = "R\t4\tpar\t%2Fd\n";
    // The limit falls inside the last line, after "R 5 par /e".
    big += QByteArray(16 * 1024 * 1024 - big.size() - 1 - 12, '#') + "\nR\t5\tpar\t%2Fe%2Ff\n";
    writeFile(file, big);
    runs = Unfinished::All();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].input, "/d");
}
