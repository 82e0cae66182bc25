#include "platform/ToolRunner.h"

#include "support/Recorders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

QString script(const QString& name, const QByteArray& body)
{
    const QString path = testHome() + QStringLiteral("/") + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(ToolRunner, RunsFromRootWithEachArgumentIntactAndItsOutputInAFreshFile)
{
    const QString tool = script("args.sh", "pwd\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\necho noise >&2\n");
    const QString out = testHome() + "/out.txt";
    {
        QFile old(out);
        old.open(QIODevice::WriteOnly);
        old.write("a longer output of an earlier run that must not survive\n");
    }
    platform::ToolRunner runner;
    runner.execute(tool, {"repair", "it's \"quoted\" $(echo x); rm -rf /nothing *", ""}, out);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner.hasEnded(); }, 10000));
    EXPECT_EQ(contents(out), "/\n[repair]\n[it's \"quoted\" $(echo x); rm -rf /nothing *]\n[]\n");
    EXPECT_EQ(runner.program(), tool);
    EXPECT_EQ(runner.outputFile(), out);
}

TEST(ToolRunner, CloseAndDestructionEndATool)
{
    const QString tool = script("sleeper.sh", "echo $$\nexec sleep 30\n");
    const QString out = testHome() + "/pid.txt";
    qint64 pid = 0;
    {
        platform::ToolRunner runner;
        runner.execute(tool, {}, out);
        ASSERT_TRUE(QTest::qWaitFor([&] { return contents(out).endsWith('\n'); }, 10000));
        EXPECT_TRUE(runner.isRunning());
        runner.close();
        EXPECT_FALSE(runner.isRunning());
        pid = contents(out).trimmed().toLongLong();
        EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0);

        runner.execute(tool, {}, out);
        ASSERT_TRUE(QTest::qWaitFor([&] { return contents(out).endsWith('\n'); }, 10000));
        pid = contents(out).trimmed().toLongLong();
        ASSERT_EQ(::kill(static_cast<pid_t>(pid), 0), 0);
    }
    EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0);
}

TEST(ToolRunner, AProgramThatCannotStartHasEndedWithoutOutput)
{
    const QString out = testHome() + "/none.txt";
    platform::ToolRunner runner;
    EXPECT_FALSE(runner.hasEnded());  // nothing started yet
    runner.execute("/nonexistent/tool", {"repair"}, out);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner.hasEnded(); }, 10000));
    EXPECT_TRUE(contents(out).isEmpty());
}

TEST(ToolRunner, EndAllEndsTheToolOfEveryRunnerWhoeverOwnsIt)
{
    // Runs whose windows are gone still belong to the program: the quit
    // ends them through the runners, not through their owners.
    const QString tool = script("sleeper.sh", "echo $$ > \"$1\"\nexec sleep 30\n");
    QObject owner;
    auto* owned = new platform::ToolRunner(&owner);
    platform::ToolRunner loose;
    platform::ToolRunner idle;
    const QString pidA = testHome() + "/a.pid", pidB = testHome() + "/b.pid";
    owned->execute(tool, {pidA}, testHome() + "/a.txt");
    loose.execute(tool, {pidB}, testHome() + "/b.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return contents(pidA).endsWith('\n') && contents(pidB).endsWith('\n'); }, 10000));
    const auto a = static_cast<pid_t>(contents(pidA).trimmed().toLongLong());
    const auto b = static_cast<pid_t>(contents(pidB).trimmed().toLongLong());
    ASSERT_EQ(::kill(a, 0), 0);
    ASSERT_EQ(::kill(b, 0), 0);
    EXPECT_EQ(platform::ToolRunner::runningCount(), 2);

    EXPECT_EQ(platform::ToolRunner::endAll(), 2);
    EXPECT_NE(::kill(a, 0), 0);
    EXPECT_NE(::kill(b, 0), 0);
    EXPECT_EQ(platform::ToolRunner::runningCount(), 0);
    // A window polling its run sees it over, not "never started".
    EXPECT_TRUE(owned->hasEnded());
    EXPECT_TRUE(loose.hasEnded());
    EXPECT_FALSE(idle.hasEnded());
    EXPECT_EQ(platform::ToolRunner::endAll(), 0);
}

TEST(ToolRunner, AToolEndsWhenTheProgramThatStartedItIsKilled)
{
    // A program killed without its quit (a crash, SIGKILL) takes its tool
    // along. The program here is a child of this test: a copy of the test
    // binary that starts a tool and then waits to be killed.
    if (qEnvironmentVariableIsSet("QV_TOOLRUNNER_CHILD")) {
        const QString tool = script("child-sleeper.sh", "echo $$ > \"$1\"\nexec sleep 30\n");
        platform::ToolRunner runner;
        const QString pidFile = qEnvironmentVariable("QV_TOOLRUNNER_CHILD");
        runner.execute(tool, {pidFile}, testHome() + "/child-out.txt");
        // Killed before it could tidy up: leave no home folder behind.
        if (QTest::qWaitFor([&] { return contents(pidFile).endsWith('\n'); }, 20000))
            QDir(testHome()).removeRecursively();
        QTest::qWait(60000);
        return;
    }
    const QString pidFile = testHome() + "/grandchild.pid";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QV_TOOLRUNNER_CHILD", pidFile);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ToolRunner.AToolEndsWhenTheProgramThatStartedItIsKilled"});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return contents(pidFile).endsWith('\n'); }, 20000));
    const auto tool = static_cast<pid_t>(contents(pidFile).trimmed().toLongLong());
    ASSERT_EQ(::kill(tool, 0), 0);
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    // The tool is no longer our grandchild; it is reaped elsewhere, so ask
    // whether it still exists by its state rather than by waiting for it.
    auto gone = [tool] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(tool));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QList<QByteArray> fields = stat.readAll().split(' ');
        return fields.size() > 2 && fields[2] == "Z";
    };
    EXPECT_TRUE(QTest::qWaitFor(gone, 10000));
}
