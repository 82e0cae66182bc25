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
#include "support/AppFixture.h"
#include "support/Wait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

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

    QProcessEnvironment env;
    QList<QProcess*> started;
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
    write(nzb,
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">"
          "<file poster=\"p\" date=\"1\" subject=\"post &quot;holiday.bin&quot; yEnc (1/1)\"><groups>"
          "<group>alt.test</group></groups><segments><segment bytes=\"100\" number=\"1\">a@x</segment>"
          "</segments></file></nzb>\n");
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
    write(nzb,
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">"
          "<file poster=\"p\" date=\"1\" subject=\"post &quot;deep.bin&quot; yEnc (1/1)\"><groups>"
          "<group>alt.test</group></groups><segments><segment bytes=\"100\" number=\"1\">a@x</segment>"
          "</segments></file></nzb>\n");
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
    const QString closeAll = testHome() + "/close-all";
    env.insert("QT_PLUGIN_PATH", QStringLiteral(QV_TEST_PLUGINS));
    env.insert("QT_QPA_GENERIC_PLUGINS", "quorvanewindowcloser:" + closeAll);
    const QString par = testHome() + "/set.par2";
    write(par, "PAR2\0PKT");

    QProcess* program = start({par});
    ASSERT_TRUE(program->waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return contents(launches).endsWith('\n'); }, 20000));
    const qint64 tool = contents(launches).trimmed().toLongLong();
    ASSERT_GT(tool, 0);

    write(closeAll, "");
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(closeAll); }, 20000)) << "the windows were not closed";
    ASSERT_TRUE(program->waitForFinished(45000)) << "the program lived on without a window";
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_TRUE(processGone(tool));
    EXPECT_EQ(contents(launches).count('\n'), 1) << "par2 was started again behind the closed window";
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
