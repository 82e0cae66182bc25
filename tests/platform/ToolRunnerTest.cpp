#include "platform/ToolRunner.h"

#include "support/Recorders.h"

#include <QFile>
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
