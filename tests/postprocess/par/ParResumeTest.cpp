// A repair cut short by the end of the program is taken up at the next
// start, and every repair finds the blocks par2 left in the copies of the
// damaged files it replaced.

#include "ParFixture.h"

#include "app/App.h"
#include "postprocess/Unfinished.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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

    ASSERT_FALSE(Code::ParJobRunning) << "the verdict kept the gate";
    w = startedRun();
    EXPECT_EQ(recordedInputs().size(), 1);
    clock.advance(61);
    w->tPar_Action();
    EXPECT_EQ(w->stStatus->text(), "Process incomplete.");
    EXPECT_TRUE(recordedInputs().isEmpty());
    w->close();

    Unfinished::Add(Unfinished::kPar, inDownloads("gone.par2"));
    ASSERT_FALSE(Code::ParJobRunning) << "the silent run kept the gate";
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

// A taken-up repair whose window is given another set while par2 runs:
// the window waits with the repair under way, and closing it gives up only
// the wait. The repair runs on behind the closed window and stays on record
// for a kill to find.
TEST_F(ParResume, ClosingATakenUpRepairThatWaitsForTheNextSetKeepsTheRunOnRecord)
{
    Code::fParApp = executable("par2-slow", "printf 'Loading \"set.par2\".\\n'\nexec sleep 30\n");
    writeFile(inDownloads("set.par2"), "par");
    writeFile(inDownloads("other.par2"), "par");
    Unfinished::Add(Unfinished::kPar, inDownloads("set.par2"), "delete=1\nrar=");
    App::instance()->ResumeUnfinished();
    ASSERT_EQ(parWindows().size(), 1u);
    QPointer<Par> w = parWindows().front();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->sh->isRunning(); }, 10000));
    w->OpenDocumentEvent(inDownloads("other.par2"));
    ASSERT_TRUE(w->waitingForTurn());
    w->close();
    EXPECT_TRUE(w->sh->isRunning());
    EXPECT_EQ(recordedInputs(), QStringList{inDownloads("set.par2")});
}

// A taken-up repair waits while the user's own run of the same set, whose
// launch joined its record, is under way: closing the waiting window leaves
// that run on record.
TEST_F(ParResume, ClosingAWaitingTakenUpRepairKeepsTheRecordAnotherWindowsRunJoined)
{
    writeFile(inDownloads("set.par2"), "par");
    Unfinished::Add(Unfinished::kPar, inDownloads("set.par2"), "delete=1\nrar=");
    Code::ParJobRunning = true;
    App::instance()->ResumeUnfinished();
    ASSERT_EQ(parWindows().size(), 1u);
    Par* resumed = parWindows().front();
    ASSERT_TRUE(resumed->waitingForTurn());
    Code::ParJobRunning = false;
    Par* mine = startedRunWithLiveTool(inDownloads("set.par2"));
    ASSERT_TRUE(mine->runUnderWay());
    resumed->close();
    EXPECT_EQ(recordedInputs(), QStringList{inDownloads("set.par2")});
    say(mine, "Loading \"set.par2\".\nYou need 3 more recovery blocks to be able to repair.\n");
    EXPECT_TRUE(recordedInputs().isEmpty());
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
}

// Something that stands where the record goes but cannot be read (a folder,
// a socket, a FIFO, a file this user may not read) is no empty record:
// nothing can be recorded, taken up or removed then, what stands there is
// left as it is, and nothing breaks (nor waits).
TEST_F(ParResume, ARecordThatCannotBeReadIsNeverWrittenOver)
{
    const QString file = Unfinished::FilePath();
    const QByteArray held = "N\t8\nR\t7\tpar\t" + QUrl::toPercentEncoding(inDownloads("set.par2")) + "\tdelete%3D1%0Arar%3D\n";
    writeFile(inDownloads("set.par2"), "par");
    for (const char* what : {"folder", "socket", "fifo", "unreadable file"}) {
        SCOPED_TRACE(what);
        QFile::remove(file);
        QDir().rmdir(file);
        int socketFd = -1;
        if (QString(what) == "folder") {
            ASSERT_TRUE(QDir().mkdir(file));
        } else if (QString(what) == "socket") {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray path = QFile::encodeName(file);
            ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            ASSERT_GE(socketFd, 0);
            ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        } else if (QString(what) == "fifo") {
            // Opened for reading, it would wait for a writer for ever.
            ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        } else {
            writeFile(file, held);
            ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::WriteOwner));
            // The super-user reads it all the same: the record counts.
            if (QFile f(file); f.open(QIODevice::ReadOnly))
                continue;
        }
        const QFileInfo before(file);
        EXPECT_EQ(Unfinished::Add(Unfinished::kPar, inDownloads("set.par2")), 0);
        EXPECT_EQ(Unfinished::Replace(7, Unfinished::kRar, inDownloads("set.rar")), 0);
        Unfinished::Remove(7);
        EXPECT_TRUE(Unfinished::All().empty());
        App::instance()->ResumeUnfinished();
        EXPECT_TRUE(parWindows().empty());
        const QFileInfo after(file);
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_EQ(after.isFile(), before.isFile());
        EXPECT_TRUE(after.exists());
        if (QString(what) == "unreadable file") {
            ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            EXPECT_EQ(fileBytes(file), held);
        }
        if (socketFd >= 0)
            ::close(socketFd);
    }
}

namespace {

// Writes that take a file past `bytes` fail while it lives, as on a full
// disk or past a quota.
struct WritesFailPast {
    rlimit old{};
    void (*oldSignal)(int) = nullptr;
    explicit WritesFailPast(qint64 bytes)
    {
        oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = rlim_t(bytes);
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    ~WritesFailPast()
    {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);
    }
    WritesFailPast(const WritesFailPast&) = delete;
    WritesFailPast& operator=(const WritesFailPast&) = delete;
};

}  // namespace

// A write of the record that fails, at once or part of the way, records
// nothing and leaves the record as it was.
TEST_F(ParResume, AWriteOfTheRecordThatFailsLeavesTheRecordAsItWas)
{
    ASSERT_NE(Unfinished::Add(Unfinished::kPar, inDownloads("set.par2"), "delete=1\nrar="), 0);
    const QByteArray held = fileBytes(Unfinished::FilePath());
    for (const qint64 limit : {qint64(0), qint64(held.size() / 2), qint64(held.size() + 8)}) {
        SCOPED_TRACE(limit);
        qint64 added = 0;
        {
            WritesFailPast fail(limit);
            added = Unfinished::Add(Unfinished::kPar, inDownloads("other.par2"), "delete=1\nrar=");
        }
        EXPECT_EQ(added, 0);
        EXPECT_EQ(fileBytes(Unfinished::FilePath()), held);
        EXPECT_EQ(recordedInputs(), QStringList{inDownloads("set.par2")});
    }
}

// A launch whose record cannot be written: tried again within the run, it
// keeps the run's record, which goes at the verdict; a new run of the
// window on another set holds none, and the set whose run it cut short
// stays on record.
TEST_F(ParResume, ALaunchWhoseRecordCannotBeWrittenRemovesOnlyItsOwnRunsRecordAtTheVerdict)
{
    Code::fParApp = executable("par2-silent", "exec sleep 30\n");
    writeFile(inDownloads("set.par2"), "par");
    writeFile(inDownloads("other.par2"), "par");
    for (const bool newRun : {false, true}) {
        SCOPED_TRACE(newRun ? "a new run on another set" : "the launch tried again");
        QFile::remove(Unfinished::FilePath());
        Par* w = startedRunWithLiveTool(inDownloads("set.par2"));
        ASSERT_EQ(recordedInputs(), QStringList{inDownloads("set.par2")});
        if (newRun) {
            w->OpenDocumentEvent(inDownloads("other.par2"));
            w->pbStart_Action();
        }
        {
            WritesFailPast fail(QFileInfo(Unfinished::FilePath()).size() / 2);
            if (newRun) {
                w->tWait_Action();
                w->tDeleteOutput_Action();
            } else {
                clock.advance(16);
                w->tPar_Action();
                EXPECT_EQ(w->Attempts, 2);
            }
        }
        ASSERT_EQ(recordedInputs(), QStringList{inDownloads("set.par2")});
        say(w, "Loading \"" + QFileInfo(w->runInput()).fileName().toUtf8()
                   + "\".\nYou need 3 more recovery blocks to be able to repair.\n");
        EXPECT_EQ(recordedInputs(), newRun ? QStringList{inDownloads("set.par2")} : QStringList());
        endToolWindows();
    }
}

// A set given to a taken-up window whose own run cannot be recorded (the
// disk is full) has no record to tell its copies by: the record of the set
// it replaced is not its own, and every copy from ".2" on stays.
TEST_F(ParResume, ASetWhoseRunIsNotOnRecordKeepsEveryLaterCopy)
{
    Code::DeleteWhenDone = "delete";
    for (const char* name : {"set.par2", "other.par2", "a.bin"})
        writeFile(inDownloads(name), "x");
    ASSERT_NE(Unfinished::Add(Unfinished::kPar, inDownloads("other.par2"), "delete=1\nrar="), 0);
    writeFile(inDownloads("a.bin.2"), "the user's");
    Code::ParJobRunning = true;
    App::instance()->ResumeUnfinished();
    ASSERT_EQ(parWindows().size(), 1u);
    Par* w = parWindows().front();
    ASSERT_TRUE(w->waitingForTurn());
    w->OpenDocumentEvent(inDownloads("set.par2"));
    Code::ParJobRunning = false;
    w->tWait_Action();
    {
        WritesFailPast fail(QFileInfo(Unfinished::FilePath()).size() + 8);
        w->tDeleteOutput_Action();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->sh->hasEnded(); }, 10000));
    ASSERT_EQ(recordedInputs(), QStringList{inDownloads("other.par2")});
    say(w, "Loading \"set.par2\".\nVerifying source files:\nTarget: \"a.bin\" - found.\nRepair complete.\n");
    ASSERT_EQ(w->stStatus->text(), "Repair complete.");
    ASSERT_TRUE(w->tDeleteFiles->isActive());
    w->tDeleteFiles_Action();
    EXPECT_EQ(fileBytes(inDownloads("a.bin.2")), "the user's");
}

// Cut runs of a repair left copies of its files ("a.bin.1" as par2 moved
// the damaged file aside, "a.bin.2" and "a.bin.3" as later runs moved the
// half-written ones). The repair taken up at the next start ends well, and
// its clean-up treats every copy the runs made as it treats ".1": by the
// delete policy. A copy that stood there before the first run is none of
// theirs and stays. A set the user gives the taken-up window while it waits
// goes by its own run's record, not by the record of the set it replaced:
// there the later copies stood before its first run.
TEST_F(ParResume, TheCopiesATakenUpRepairMadeGoByTheDeletePolicy)
{
    platform::Clock::setSource(nullptr);
    const QString par2 = executable("par2-good", "printf 'Loading \"set.par2\".\\nVerifying source files:\\n"
                                                 "Target: \"a.bin\" - found.\\nTarget: \"b.bin\" - found.\\n"
                                                 "Repair complete.\\n'\n");
    const QStringList copies{"a.bin.1", "a.bin.2", "a.bin.3"};
    const struct {
        const char* policy;
        const char* resumed;  // the set of the cut run taken up
    } cases[] = {{"off", "set.par2"}, {"trash", "set.par2"}, {"delete", "other.par2"}};
    for (const auto& c : cases) {
        const QString policy = c.policy;
        const bool givenAnother = QString(c.resumed) != "set.par2";
        desktop().clear();
        // Free, or the last case's verdict let it go.
        ASSERT_FALSE(Code::ParJobRunning) << c.policy;
        Code::DeleteWhenDone = policy;
        Code::fParApp = par2;
        for (const char* name : {"set.par2", "other.par2", "a.bin", "b.bin", "b.bin.2", "other.bin.2"})
            writeFile(inDownloads(name), "x");
        // The first run as the quit cut it, on record with what stood there.
        ASSERT_NE(Unfinished::Add(Unfinished::kPar, inDownloads(c.resumed), "delete=1\nrar=",
                                  {"b.bin.2", "other.bin.2"}),
                  0);
        for (const QString& copy : copies)
            writeFile(inDownloads(copy), "a cut run's copy");

        // Another run holds the turn while the user gives the window a set.
        Code::ParJobRunning = givenAnother;
        App::instance()->ResumeUnfinished();
        ASSERT_EQ(parWindows().size(), 1u);
        Par* resumed = parWindows().front();
        if (givenAnother) {
            ASSERT_TRUE(resumed->waitingForTurn());
            resumed->OpenDocumentEvent(inDownloads("set.par2"));
            Code::ParJobRunning = false;
        }
        ASSERT_EQ(verdictOf(resumed), "Repair complete.") << c.policy;
        EXPECT_TRUE(recordedInputs().isEmpty());
        EXPECT_EQ(resumed->tDeleteFiles->isActive(), policy != "off") << c.policy;
        if (resumed->tDeleteFiles->isActive())
            resumed->tDeleteFiles_Action();
        for (const QString& copy : copies) {
            const bool goes = policy != "off" && (copy.endsWith(".1") || !givenAnother);
            EXPECT_EQ(QFile::exists(inDownloads(copy)), !goes) << copy.toStdString() << " " << c.policy;
            EXPECT_EQ(desktop().trashed.contains(inDownloads(copy)), goes && policy == "trash") << copy.toStdString();
        }
        for (const char* name : {"b.bin.2", "other.bin.2", "a.bin", "b.bin"})
            EXPECT_TRUE(QFile::exists(inDownloads(name))) << name << " " << c.policy;
        resumed->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Runs that may remove nothing (a job manager's, and the user's own in the
// single window) leave every copy, also those a cut run made.
TEST_F(ParResume, ARunThatMayRemoveNothingLeavesEveryCopy)
{
    platform::Clock::setSource(nullptr);
    Code::DeleteWhenDone = "delete";
    Code::fParApp = executable("par2-good", "printf 'Loading \"set.par2\".\\nVerifying source files:\\n"
                                            "Target: \"a.bin\" - found.\\nRepair complete.\\n'\n");
    for (const bool ofAJob : {true, false}) {
        // The gate is free, or the last run's verdict let it go: a window
        // that holds it anyway would keep this run waiting for good.
        ASSERT_FALSE(Code::ParJobRunning) << "another run holds the gate";
        for (const char* name : {"set.par2", "a.bin"})
            writeFile(inDownloads(name), "x");
        // A cut run of the set is on record; its copies came after it.
        Unfinished::Add(Unfinished::kPar, inDownloads("set.par2"), "delete=1\nrar=");
        for (const char* name : {"a.bin.1", "a.bin.2"})
            writeFile(inDownloads(name), "a cut run's copy");

        Par* w = ofAJob ? Par::newWindow() : Par::instance();
        if (ofAJob) {
            // As the job manager starts one.
            w->fInput = inDownloads("set.par2");
            w->Job = "ParJob 1";
            w->FixPath = 2;
            w->OpenDownloadsFolder = true;
            w->StartProcess();
        } else {
            w->OpenDocumentEvent(inDownloads("set.par2"));
        }
        ASSERT_EQ(verdictOf(w), "Repair complete.");
        EXPECT_FALSE(w->tDeleteFiles->isActive());
        for (const char* name : {"set.par2", "a.bin", "a.bin.1", "a.bin.2"})
            EXPECT_TRUE(QFile::exists(inDownloads(name))) << name << (ofAJob ? " (job)" : " (user)");
        EXPECT_TRUE(recordedInputs().isEmpty());
        w->close();
    }
}

// The clean-up belongs to its window: a quit before it is done leaves the
// rest where it is, and no start removes it, nor what a removal that an
// earlier version left on record names.
TEST_F(ParResume, AQuitLeavesWhatTheCleanUpHasNotRemovedYet)
{
    Code::fParApp = executable("par2-good", "printf 'Loading \"set.par2\".\\nLoaded 4 new packets\\n"
                                            "Loading \"set.vol00+01.par2\".\\nLoaded 2 new packets\\n"
                                            "Verifying source files:\\nTarget: \"set.nfo\" - found.\\n"
                                            "Repair complete.\\n'\n");
    Code::DeleteWhenDone = "delete";
    const QStringList files{"set.par2", "set.vol00+01.par2", "set.nfo", "old.par2", "old.nfo"};
    for (const QString& name : files)
        writeFile(inDownloads(name), "x");
    QPointer<Par> w = queueRun("set.par2", false);
    ASSERT_EQ(verdictOf(w), "Repair complete.");
    ASSERT_TRUE(w->tDeleteFiles->isActive());
    quitProgram();

    // An earlier version's record of a removal, each file noted by its
    // size, the time it was written and its path.
    QStringList noted;
    for (const char* name : {"old.par2", "old.nfo"}) {
        const QFileInfo file(inDownloads(name));
        noted << QString("%1:%2:%3").arg(file.size()).arg(file.lastModified().toMSecsSinceEpoch()).arg(file.absoluteFilePath());
    }
    ASSERT_NE(Unfinished::Add("par-removal", inDownloads("old.par2"),
                              "rar=\ndone=old.par2\ndotone=\nancillary=old.nfo\nglobal=\nfiles=" + Unfinished::PackList(noted)),
              0);

    const QString fParApp = Code::fParApp;
    startApp();
    useDownloadsFolder();
    Code::fParApp = fParApp;
    Code::DeleteWhenDone = "delete";
    ASSERT_TRUE(QTest::qWaitFor([] { return Unfinished::All().empty(); }, 10000));
    QTest::qWait(50);
    for (const QString& name : files)
        EXPECT_TRUE(QFile::exists(inDownloads(name))) << name.toStdString();
    EXPECT_TRUE(parWindows().empty());
}

// A good repair hands its archive to an extraction. Cut at once after the
// verdict, or while the extraction waits for another one or for unrar to be
// there, the program leaves the extraction on record, once, and the next
// start extracts the archive.
TEST_F(ParResume, AKillAfterAGoodVerdictLeavesTheExtractionOnRecord)
{
    const QString par2 = executable("par2-good", "printf 'Loading \"set.par2\".\\nVerifying source files:\\n"
                                                 "Target: \"set.rar\" - found.\\nRepair complete.\\n'\n");
    const QString marker = testHome() + "/extracted";
    const QString unrar = executable("unrar-stand-in", "echo \"$3\" >> '" + marker.toUtf8()
                                                           + "'\necho \"Extracting from $3\"\necho\necho 'All OK'\n");
    const struct {
        const char* what;
        bool gateTaken;
        bool toolThere;
    } cases[] = {{"launch to come", false, true}, {"another extraction runs", true, true}, {"no unrar", false, false}};
    for (const auto& c : cases) {
        Code::ParJobRunning = false;
        Code::RarJobRunning = c.gateTaken;
        Code::fParApp = par2;
        Code::fRarApp = c.toolThere ? unrar : testHome() + "/no-unrar";
        for (const char* name : {"set.par2", "set.rar"})
            writeFile(inDownloads(name), "x");
        QFile::remove(marker);
        Par* w = queueRun("set.par2", false);
        ASSERT_EQ(verdictOf(w), "Repair complete.") << c.what;

        // The kill: the next start finds what stands on disk now.
        const std::vector<Unfinished::Run> runs = Unfinished::All();
        EXPECT_EQ(runs.size(), 1u) << c.what;
        for (const Unfinished::Run& run : runs) {
            EXPECT_EQ(run.tool, Unfinished::kRar) << c.what;
            EXPECT_EQ(run.input, inDownloads("set.rar")) << c.what;
            EXPECT_EQ(run.extra, "DoDelete") << c.what;
        }
        endToolWindows();
        resetAppState();
        Code::ParJobRunning = false;
        Code::RarJobRunning = false;

        startApp();
        useDownloadsFolder();
        Code::fRarApp = unrar;
        ASSERT_TRUE(QTest::qWaitFor([&] { return Unfinished::All().empty() && !Code::RarJobRunning; }, 20000))
            << c.what;
        EXPECT_EQ(fileBytes(marker), inDownloads("set.rar").toUtf8() + "\n") << c.what;
        endToolWindows();
    }
}

// An extraction handed over and waiting for its turn is given up by closing
// its window; the quit keeps it on record for the next start.
TEST_F(ParResume, ClosingAWaitingExtractionGivesItUpTheQuitDoesNot)
{
    writeFile(inDownloads("set.rar"), "x");
    for (const bool quit : {false, true}) {
        Code::RarJobRunning = true;
        const qint64 repair =
            Unfinished::Add(Unfinished::kPar, inDownloads("set.par2"), "delete=1\nrar=" + inDownloads("set.rar"));
        Rar* rar = Rar::newWindow();
        rar->fInput = inDownloads("set.rar");
        rar->TakeOver(repair);
        rar->StartProcess();
        ASSERT_EQ(rar->stStatus->text(), QString(waiting()).replace("Par", "Rar"));
        if (quit)
            quitProgram();
        else
            rar->close();
        const std::vector<Unfinished::Run> runs = Unfinished::All();
        if (quit) {
            ASSERT_EQ(runs.size(), 1u);
            EXPECT_EQ(runs[0].tool, Unfinished::kRar);
            EXPECT_EQ(runs[0].input, inDownloads("set.rar"));
            EXPECT_EQ(runs[0].extra, "");
        } else {
            EXPECT_TRUE(runs.empty());
        }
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

// A counter at or near the end of the ids, as an edited or damaged record
// may hold: every run recorded after it is still found, under an id of its
// own.
TEST_F(ParResume, RunsRecordedAfterACounterAtTheLimitAreFound)
{
    const qint64 limit = qint64(1) << 53;
    for (const qint64 next : {limit - 1, limit, limit + 1}) {
        writeFile(Unfinished::FilePath(), "N\t" + QByteArray::number(next) + "\n");
        QList<qint64> ids;
        for (int i = 0; i < 3; ++i) {
            const QString input = QString("/set%1.par2").arg(i);
            const qint64 id = Unfinished::Add(Unfinished::kPar, input);
            ASSERT_NE(id, 0);
            const std::optional<Unfinished::Run> run = Unfinished::Find(id);
            ASSERT_TRUE(run.has_value()) << "counter " << next << ", run " << i;
            EXPECT_EQ(run->input, input);
            EXPECT_FALSE(ids.contains(id));
            ids << id;
        }
        EXPECT_EQ(Unfinished::All().size(), 3u) << "counter " << next;
    }
}
