// One running copy per user, tried with the program itself: a second start
// hands its documents to the running copy and ends; SIGTERM ends the
// running copy through its quit steps, its tools with it; with every window
// closed it ends by itself once nothing it started can go on.

#include "app/App.h"
#include "app/Welcome.h"
#include "core/Code.h"
#include "db/Database.h"
#include "download/window/Stats.h"
#include "platform/SingleInstance.h"
#include "postprocess/par/Par.h"
#include "support/AppFixture.h"
#include "support/Wait.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    if (executable)
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Gone, or a zombie that nobody has reaped yet.
bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QList<QByteArray> fields = stat.readAll().split(' ');
    return fields.size() > 2 && fields[2] == "Z";
}

// The process has a handler of its own for SIGTERM.
bool catchesSigterm(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

// An NZB of one file of one segment.
QByteArray oneFileNzb(const char* file)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">"
           "<file poster=\"p\" date=\"1\" subject=\"post &quot;"
        + QByteArray(file)
        + "&quot; yEnc (1/1)\"><groups><group>alt.test</group></groups><segments>"
          "<segment bytes=\"100\" number=\"1\">a@x</segment></segments></file></nzb>\n";
}

qint64 countQueued(const QString& name)
{
    db::Database d;
    if (!d.open(Code::fGlobalDB))
        return -1;
    return d.first("Select count(*) as n from NZB where Name=?", {name}).integer("n");
}

class SecondStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A user who has run the program before and set up a server.
        startApp();
        ASSERT_TRUE(addIdleServer());
        resetAppState();
        // A stand-in par2 that says who it is and then works for a long
        // time. Asked to end, it notes whether the program that started it
        // still served its socket: the quit ends the tools before the
        // program lets its socket go, while the system ends a tool left
        // behind only once the program is gone.
        const QString bin = testHome() + "/bin";
        QDir().mkpath(bin);
        const QByteArray socket = platform::SingleInstance::socketPathFor(appFolder()).toUtf8();
        write(bin + "/par2",
              "#!/bin/sh\necho $$ > '" + toolPid.toUtf8() + "'\n"
              "trap 'if [ -S \"" + socket + "\" ]; then echo by-program; else echo program-gone; fi > \""
                  + toolEnd.toUtf8() + "\"; kill $! 2>/dev/null; exit 0' TERM\n"
              "sleep 60 &\nwait\n",
              true);
        env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", bin + ":" + env.value("PATH"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
    }
    void TearDown() override
    {
        for (QProcess* p : started) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
            delete p;
        }
    }

    QProcess* start(const QStringList& arguments)
    {
        auto* p = new QProcess();
        started << p;
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QStringLiteral(QV_PROGRAM), arguments);
        return p;
    }
    // A later start: it must hand over and end by itself, with status 0.
    void expectHandedOver(const QStringList& arguments)
    {
        QProcess* p = start(arguments);
        ASSERT_TRUE(p->waitForFinished(20000)) << "a second copy kept running";
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
    }

    // Loads the test's window closer into the programs started from now on;
    // with a question file, it also says which windows are shown.
    void useWindowCloser(const QString& question = QString())
    {
        env.insert("QT_PLUGIN_PATH", QStringLiteral(QV_TEST_PLUGINS));
        env.insert("QT_QPA_GENERIC_PLUGINS",
                   "quorvanewindowcloser:" + closeAll + (question.isEmpty() ? QString() : ":" + question));
    }
    // Closes every window of the program, each as the user's click would;
    // false when the program did not do it.
    bool closeEveryWindow()
    {
        write(closeAll, "");
        return waitUntil([&] { return !QFileInfo::exists(closeAll); }, 20000);
    }

    QProcessEnvironment env;
    QList<QProcess*> started;
    const QString closeAll = testHome() + "/close-all";
    const QString toolPid = testHome() + "/par2.pid";
    const QString toolEnd = testHome() + "/par2.end";
};

}  // namespace

TEST_F(SecondStart, DocumentsGoToTheRunningCopyAndSigtermEndsItWithItsTools)
{
    const QString socket = platform::SingleInstance::socketPathFor(appFolder());
    QProcess* first = start({});
    ASSERT_TRUE(first->waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(socket); }, 20000));

    // An NZB opened from the desktop: imported by the running copy.
    const QString nzb = testHome() + "/Holiday.nzb";
    write(nzb, oneFileNzb("holiday.bin"));
    expectHandedOver({nzb});
    EXPECT_TRUE(waitUntil([&] { return countQueued("Holiday.nzb") == 1; }, 20000));

    // Without documents: the running copy is only brought forward.
    expectHandedOver({});

    // A PAR2 file: the running copy starts par2 on it.
    const QString par = testHome() + "/set.par2";
    write(par, "PAR2\0PKT");
    expectHandedOver({par});
    ASSERT_TRUE(waitUntil([&] { return contents(toolPid).endsWith('\n'); }, 20000));
    const qint64 tool = contents(toolPid).trimmed().toLongLong();
    ASSERT_FALSE(processGone(tool));
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(countQueued("Holiday.nzb"), 1);  // no second copy imported it again

    // The end of the desktop session.
    first->terminate();
    ASSERT_TRUE(first->waitForFinished(20000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return processGone(tool); }, 20000));
    // Ended by the quit steps, not by the system after the program died.
    EXPECT_EQ(contents(toolEnd), "by-program\n");
    EXPECT_FALSE(QFileInfo::exists(socket));
}

// A runtime folder too deep for a socket address: the copies still find
// each other, through a short private folder of their own.
TEST_F(SecondStart, ARuntimeFolderTooDeepForASocketStillKeepsOneCopy)
{
    const QString runtime = testHome() + "/run/" + QString(100, QLatin1Char('r'));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert("XDG_RUNTIME_DIR", runtime);
    // This process looks where the program does.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    const std::unique_ptr<void, void (*)(void*)> unset(this, [](void*) { qunsetenv("XDG_RUNTIME_DIR"); });
    QProcess* first = start({});
    ASSERT_TRUE(first->waitForStarted(10000));
    QString socket;
    ASSERT_TRUE(waitUntil(
        [&] {
            socket = platform::SingleInstance::socketPathFor(appFolder());
            return !socket.isEmpty() && QFileInfo::exists(socket);
        },
        20000));
    EXPECT_LT(QFile::encodeName(socket).size(), 108);

    const QString nzb = testHome() + "/Deep.nzb";
    write(nzb, oneFileNzb("deep.bin"));
    expectHandedOver({nzb});
    EXPECT_TRUE(waitUntil([&] { return countQueued("Deep.nzb") == 1; }, 20000));
    EXPECT_EQ(first->state(), QProcess::Running);

    first->terminate();
    ASSERT_TRUE(first->waitForFinished(20000));
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(socket));
    QDir(QFileInfo(socket).absolutePath()).removeRecursively();
}

// SIGTERM while a start-up message box still runs its own loop, before the
// program's event loop: the program ends all the same, once that loop runs.
TEST_F(SecondStart, SigtermDuringAStartUpMessageEndsTheProgram)
{
    {
        db::Database d;
        ASSERT_TRUE(d.open(Code::fGlobalDB));
        ASSERT_TRUE(d.exec("Delete from Settings"));  // "Database file damaged..."
    }
    QProcess* first = start({});
    ASSERT_TRUE(first->waitForStarted(10000));
    // The program takes SIGTERM as a quit once it has its handler.
    ASSERT_TRUE(waitUntil([&] { return catchesSigterm(first->processId()); }, 20000));
    first->terminate();
    ASSERT_TRUE(first->waitForFinished(20000)) << "SIGTERM during the start-up message was lost";
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
}

// Every window closed while a par2 that never writes a word works on a set:
// the program, which waits for the work its closed windows follow, does not
// start par2 again and again for nobody. At par2's deadline (15 seconds
// after its start) it ends par2 and then itself.
TEST_F(SecondStart, WithEveryWindowClosedASilentPar2IsEndedAndTheProgramEnds)
{
    const QString launches = testHome() + "/par2.launches";
    write(testHome() + "/bin/par2", "#!/bin/sh\necho $$ >> '" + launches.toUtf8() + "'\nexec sleep 600\n", true);
    useWindowCloser();
    const QString par = testHome() + "/set.par2";
    write(par, "PAR2\0PKT");

    QProcess* program = start({par});
    ASSERT_TRUE(program->waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return contents(launches).endsWith('\n'); }, 20000));
    const qint64 tool = contents(launches).trimmed().toLongLong();
    ASSERT_GT(tool, 0);

    ASSERT_TRUE(closeEveryWindow()) << "the windows were not closed";
    ASSERT_TRUE(program->waitForFinished(45000)) << "the program lived on without a window";
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_TRUE(processGone(tool));
    EXPECT_EQ(contents(launches).count('\n'), 1) << "par2 was started again behind the closed window";
}

// Every window closed while par2 repairs: the program waits for the repair.
// A start from the desktop then shows a window, and the program no longer
// ends with the repair but when its windows are closed.
TEST_F(SecondStart, AStartWhileTheProgramWaitsForPar2WithoutAWindowShowsOneAndCallsOffTheEnd)
{
    // A par2 that speaks at once and repairs until the test lets it finish
    // (or a minute has passed, should the test be cut short).
    const QString launches = testHome() + "/par2.launches";
    const QString go = testHome() + "/go";
    write(testHome() + "/bin/par2",
          "#!/bin/sh\necho $$ >> '" + launches.toUtf8() + "'\necho 'Loading.'\ni=0\nwhile [ ! -e '" + go.toUtf8()
              + "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\necho 'Repair complete.'\n",
          true);
    const std::unique_ptr<void, std::function<void(void*)>> release(this, [&](void*) { write(go, ""); });
    const QString question = testHome() + "/which-windows";
    const QProcessEnvironment plain = env;
    useWindowCloser(question);
    const QString par = testHome() + "/set.par2";
    write(par, "PAR2\0PKT");

    QProcess* program = start({par});
    env = plain;
    // The windows the program shows, as it answers the question.
    const auto shownWindows = [&] {
        QFile::remove(question + ".windows");
        write(question, "");
        if (!waitUntil([&] { return !QFileInfo::exists(question) || program->state() == QProcess::NotRunning; },
                       20000)
            || QFileInfo::exists(question))
            return QByteArray("no answer");
        return contents(question + ".windows");
    };
    const auto shows = [](const QByteArray& windows, const char* kind) {
        return ('\n' + windows).contains('\n' + QByteArray(kind) + '\t');
    };
    ASSERT_TRUE(program->waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return contents(launches).endsWith('\n'); }, 20000));
    const qint64 tool = contents(launches).trimmed().toLongLong();
    ASSERT_GT(tool, 0);
    ASSERT_TRUE(shows(shownWindows(), "Par")) << "the repair has no window to close";

    ASSERT_TRUE(closeEveryWindow()) << "the windows were not closed";
    EXPECT_EQ(shownWindows(), QByteArray());
    ASSERT_EQ(program->state(), QProcess::Running) << "the program did not wait for the repair";
    ASSERT_FALSE(processGone(tool));

    // Started again from the desktop, without documents.
    expectHandedOver({});
    QByteArray shown;
    EXPECT_TRUE(waitUntil([&] { return shows(shown = shownWindows(), "Welcome"); }, 20000))
        << "the start showed nothing: " << shown.constData();

    // The repair's end no longer ends the program: one that still ended
    // with it would be gone within a turn or two of its idle check.
    write(go, "");
    ASSERT_TRUE(waitUntil([&] { return processGone(tool); }, 20000));
    program->waitForFinished(2000);
    ASSERT_EQ(program->state(), QProcess::Running) << "the end that waited for the repair still came";
    EXPECT_TRUE(shows(shownWindows(), "Welcome"));

    // Its windows closed with nothing left going, the program ends.
    ASSERT_TRUE(closeEveryWindow()) << "the windows were not closed";
    ASSERT_TRUE(program->waitForFinished(20000)) << "the program lived on without a window";
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_EQ(contents(launches).count('\n'), 1);
}

// A later start while the running copy's start-up shows a message: its
// documents wait for the start to be judged. A start that fails never takes
// them; the later start runs by itself and opens them. A start that goes on
// takes them once it is up.
TEST_F(SecondStart, DocumentsHandedOverDuringAStartUpMessageWaitForTheStartsVerdict)
{
    struct Case {
        const char* name;
        bool startFails;
    };
    const Case cases[] = {
        {"a database that cannot be opened", true},
        {"a database without its settings row", false},
    };
    const QString database = Code::fGlobalDB;
    const QString question = testHome() + "/which-windows";
    const QProcessEnvironment plain = env;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            db::Database d;
            ASSERT_TRUE(d.open(database));
            ASSERT_TRUE(d.exec("Delete from NZB"));
            ASSERT_TRUE(d.exec("Delete from NZBFiles"));
            if (!c.startFails) {
                ASSERT_TRUE(d.exec("Delete from Settings"));  // "Database file damaged..."
            }
        }
        if (c.startFails) {
            // The good file waits aside; a file that is no database stands in.
            for (const char* extra : {"", "-wal", "-shm"}) {
                if (QFileInfo::exists(database + extra)) {
                    ASSERT_TRUE(QFile::rename(database + extra, testHome() + "/aside" + extra));
                }
            }
            write(database, "This is not a database.\n" + QByteArray(2000, 'z'));
        }
        env = plain;
        useWindowCloser(question);
        QProcess* first = start({});
        env = plain;
        const auto shownWindows = [&] {
            QFile::remove(question + ".windows");
            write(question, "");
            if (!waitUntil([&] { return !QFileInfo::exists(question) || first->state() == QProcess::NotRunning; },
                           20000)
                || QFileInfo::exists(question))
                return QByteArray("no answer");
            return contents(question + ".windows");
        };
        ASSERT_TRUE(first->waitForStarted(10000));
        QByteArray shown;
        ASSERT_TRUE(waitUntil([&] { return (shown = shownWindows()).startsWith("QMessageBox\t"); }, 20000))
            << "no start-up message: " << shown.constData();

        const QString nzb = testHome() + "/Holiday.nzb";
        write(nzb, oneFileNzb("holiday.bin"));
        QProcess* later = start({nzb});
        ASSERT_TRUE(later->waitForStarted(10000));
        // Not told that the documents were taken while the start is open.
        EXPECT_FALSE(later->waitForFinished(3000)) << "the later start was answered during the start-up message";

        if (c.startFails) {
            QFile::remove(database);
            for (const char* extra : {"", "-wal", "-shm"}) {
                if (QFileInfo::exists(testHome() + "/aside" + extra)) {
                    ASSERT_TRUE(QFile::rename(testHome() + "/aside" + extra, database + extra));
                }
            }
        }
        ASSERT_TRUE(closeEveryWindow()) << "the message was not closed";
        if (c.startFails) {
            ASSERT_TRUE(first->waitForFinished(20000));
            EXPECT_EQ(first->exitCode(), 1);
            // The later start runs in its place and opens the documents.
            EXPECT_TRUE(waitUntil([&] { return countQueued("Holiday.nzb") == 1; }, 30000))
                << "the documents were lost";
            EXPECT_EQ(later->state(), QProcess::Running);
            later->terminate();
            ASSERT_TRUE(later->waitForFinished(20000));
            EXPECT_EQ(later->exitCode(), 0);
        } else {
            ASSERT_TRUE(later->waitForFinished(30000));
            EXPECT_EQ(later->exitCode(), 0);
            EXPECT_TRUE(waitUntil([&] { return countQueued("Holiday.nzb") == 1; }, 20000))
                << "the documents were lost";
            EXPECT_EQ(first->state(), QProcess::Running);
            first->terminate();
            ASSERT_TRUE(first->waitForFinished(20000));
            EXPECT_EQ(first->exitCode(), 0);
        }
        EXPECT_EQ(countQueued("Holiday.nzb"), 1);
    }
}

TEST(HandedOver, AStartWithoutDocumentsBringsTheLastWindowForward)
{
    startApp();
    App::instance()->installDesktopHooks();
    Stats* stats = Stats::instance();
    stats->show();
    runEventsFor(50);
    stats->showMinimized();
    runEventsFor(50);
    ASSERT_TRUE(stats->isMinimized());
    Welcome::existing()->activateWindow();
    runEventsFor(50);

    // The user last worked in the Welcome window: it comes forward.
    App::instance()->Event_OpenDocuments({});
    runEventsFor(50);
    EXPECT_EQ(QApplication::activeWindow(), Welcome::existing());

    // A minimised window that was the last one used is restored.
    stats->showNormal();
    stats->activateWindow();
    runEventsFor(50);
    stats->showMinimized();
    runEventsFor(50);
    App::instance()->Event_OpenDocuments({});
    runEventsFor(50);
    EXPECT_FALSE(stats->isMinimized());
    EXPECT_EQ(QApplication::activeWindow(), stats);
    App::instance()->removeDesktopHooks();
}

namespace {

using Outcome = platform::SingleInstance::Outcome;

// This test process as the running copy, taking hand-overs through the
// program's own wiring and ending as the program does.
class RunningCopy {
public:
    RunningCopy()
    {
        started_ = single_.start({}) == Outcome::Running;
        App::instance()->takeHandOvers(single_);
    }
    ~RunningCopy() { App::instance()->removeDesktopHooks(); }
    bool started() const { return started_; }
    QString socketPath() const { return single_.socketPath(); }

private:
    platform::SingleInstance single_{appFolder()};
    bool started_ = false;
};

// A later start, on a thread of its own while this one serves the socket.
Outcome laterStart(const QStringList& documents, int quitWaitMs = 20000)
{
    std::atomic<bool> done{false};
    Outcome outcome = Outcome::Running;
    std::thread start([&] {
        platform::SingleInstance later(appFolder());
        later.setQuitWait(quitWaitMs);
        outcome = later.start(documents);
        done = true;
    });
    waitUntil([&] { return done.load(); }, 60000);
    start.join();
    return outcome;
}

// A later start's hand-over written on a plain socket, so that the test
// sees the running copy's answer the moment it is sent.
class RawStart {
public:
    RawStart(const QString& socketPath, const QStringList& documents)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(socketPath);
        std::copy(name.begin(), name.end(), address.sun_path);
        QByteArray message;
        {
            QDataStream out(&message, QIODevice::WriteOnly);
            out << quint32(0x51563634) << documents;
        }
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << static_cast<quint32>(message.size());
        }
        bytes += message;
        sent_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
            && ::write(fd_, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    }
    ~RawStart() { ::close(fd_); }
    bool sent() const { return sent_; }
    // The answer once it is there (0 before), left where it is.
    char answer() const
    {
        char c = 0;
        return ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 1 ? c : 0;
    }

private:
    int fd_ = -1;
    bool sent_ = false;
};

// Begins the quit in the first turn of the event loop after the running
// copy has answered the later start, as the idle check of a program without
// windows or a File > Exit in that turn does.
class QuitAfterTheAnswer : public QObject {
public:
    QuitAfterTheAnswer(const RawStart& start, std::function<void()> atQuit)
        : start_(start), atQuit_(std::move(atQuit))
    {
        qApp->installEventFilter(this);
    }
    ~QuitAfterTheAnswer() override { qApp->removeEventFilter(this); }
    bool begun = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        const bool newTurn = type == QEvent::Timer || type == QEvent::MetaCall || type == QEvent::SockAct;
        if (!begun && newTurn && start_.answer() != 0) {
            begun = true;
            App::instance()->Quit(0);
            atQuit_();
        }
        return false;
    }

private:
    const RawStart& start_;
    std::function<void()> atQuit_;
};

}  // namespace

// The last window closed during a repair: the program waits for the repair
// to end. A start from the desktop then shows the Welcome window, and the
// program no longer ends with the repair but when its last window closes.
TEST(HandedOver, AStartWhileTheProgramWaitsWithoutAWindowShowsOneAndCallsOffTheEnd)
{
    startApp();
    ASSERT_TRUE(addIdleServer());
    Code::NoServers = false;
    RunningCopy copy;
    ASSERT_TRUE(copy.started());
    App::instance()->installDesktopHooks();

    // A stand-in par2 that repairs until the test lets it finish.
    const QString go = testHome() + "/go";
    const QString pidFile = testHome() + "/par2.pid";
    const QString par2 = testHome() + "/par2";
    write(par2,
          "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\nwhile [ ! -e '" + go.toUtf8()
              + "' ]; do sleep 0.05; done\necho 'Repair complete.'\n",
          true);
    Code::fParApp = par2;
    const QString set = useDownloadsFolder() + "/set.par2";
    write(set, "PAR2");
    QPointer<Par> par = Par::newWindow();
    par->fInput = set;
    par->FixPath = 2;
    par->StartProcess();
    ASSERT_TRUE(waitUntil([&] { return contents(pidFile).endsWith('\n'); }));

    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != par.data() && w->isVisible())
            w->close();
    par->close();
    ASSERT_TRUE(waitUntil([] { return App::instance()->endingWhenIdle(); }));
    ASSERT_EQ(visibleWindows(), 0);

    // Started again from the desktop, without documents: the program itself.
    QProcess later;
    later.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    later.start(QStringLiteral(QV_PROGRAM), {});
    ASSERT_TRUE(waitUntil([&] { return later.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(later.exitCode(), 0);
    ASSERT_TRUE(waitUntil([] { return Welcome::isOpen() && Welcome::existing()->isVisible(); }))
        << "the start showed nothing";
    EXPECT_FALSE(App::instance()->endingWhenIdle());

    // The repair's end no longer ends the program.
    write(go, "");
    ASSERT_TRUE(waitUntil([&] { return par.isNull(); }));
    runEventsFor(700);
    EXPECT_FALSE(App::instance()->quitting()) << "the end that waited for the repair still came";
    EXPECT_TRUE(contents(Code::AppDataFolder + "/unPar.txt").contains("Repair complete."));

    // The close of its last window does, as nothing is left going.
    Welcome::existing()->close();
    EXPECT_TRUE(waitUntil([] { return App::instance()->quitting(); }));
}

// Once its quit has begun, the program refuses what later starts hand it:
// they wait for it to end instead of taking a refusal for success.
TEST(HandedOver, TheProgramRefusesHandOversOnceItsQuitHasBegun)
{
    startApp();
    RunningCopy copy;
    ASSERT_TRUE(copy.started());
    EXPECT_EQ(laterStart({}), Outcome::HandedOver);
    App::instance()->Quit(0);
    EXPECT_EQ(laterStart({testHome() + "/Late.nzb"}, 300), Outcome::Refused);
}

// A quit that begins in the turn after the running copy answered a later
// start finds the documents already taken: the quit imports them.
TEST(HandedOver, AQuitRightAfterTheAnswerStillImportsTheDocumentsHandedOver)
{
    startApp();
    ASSERT_TRUE(addIdleServer());
    Code::NoServers = false;
    RunningCopy copy;
    ASSERT_TRUE(copy.started());
    const QString nzb = testHome() + "/Holiday.nzb";
    write(nzb, oneFileNzb("holiday.bin"));

    RawStart later(copy.socketPath(), {nzb});
    ASSERT_TRUE(later.sent());
    qint64 queuedAtQuit = -1;
    {
        QuitAfterTheAnswer quit(later, [&] { queuedAtQuit = countQueued("Holiday.nzb"); });
        ASSERT_TRUE(waitUntil([&] { return quit.begun; }));
    }
    EXPECT_EQ(later.answer(), 'K');
    EXPECT_EQ(queuedAtQuit, 1) << "the quit dropped documents the later start was told were taken";
}
