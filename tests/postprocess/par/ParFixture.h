#pragma once
// Shared set-up of the PAR window tests: a started application, a Downloads
// folder of the test's own, a clock the test moves, and helpers that drive
// a run and write par2's output as par2 would.

#include "core/Code.h"
#include "db/Database.h"
#include "platform/Clock.h"
#include "platform/ToolRunner.h"
#include "postprocess/par/Par.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

class FakeClock : public platform::ClockSource {
public:
    std::int64_t ticks() override { return ticks_; }
    QDateTime now() override { return start_.addMSecs(ticks_ * 1000 / 60); }
    void advance(double seconds) { ticks_ += static_cast<std::int64_t>(seconds * 60); }

private:
    QDateTime start_ = QDateTime::currentDateTime();
    std::int64_t ticks_ = 1000000;
};

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

inline QString executable(const QString& name, const QByteArray& body)
{
    const QString path = testHome() + QStringLiteral("/") + name;
    writeFile(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

class ParFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        startApp();
        downloads = appFolder() + QStringLiteral("/Downloads");
        QDir().mkpath(downloads);
        Code::fDownloads.set(downloads);
        Code::DeleteWhenDone = QStringLiteral("off");
        Code::GlobalAncillary.clear();
        Code::ParJobRunning = false;
        // A par2 that ends at once without a word: the test writes the
        // output itself.
        Code::fParApp = QStringLiteral("/bin/true");
        platform::Clock::setSource(&clock);
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        QApplication::processEvents();
        endToolWindows();
        platform::Clock::setSource(nullptr);
    }

    QString output() const { return Code::AppDataFolder + QStringLiteral("/unPar.txt"); }
    QString inDownloads(const QString& name) const { return downloads + QStringLiteral("/") + name; }

    // A window whose run on Downloads/set.par2 has started with the silent
    // tool; what par2 "says" is then written with say().
    Par* startedRun(const QString& input = QString())
    {
        Par* w = startedRunWithLiveTool(input);
        EXPECT_TRUE(QTest::qWaitFor([&] { return w->sh->hasEnded(); }, 10000));
        return w;
    }
    // The same with Code::fParApp left running.
    Par* startedRunWithLiveTool(const QString& input = QString())
    {
        Par* w = Par::newWindow();
        w->fInput = input.isEmpty() ? inDownloads(QStringLiteral("set.par2")) : input;
        w->FixPath = 2;
        w->StartProcess();
        w->tDeleteOutput_Action();
        return w;
    }
    // Appends to the output file and lets the poll timer tick once.
    void say(Par* w, const QByteArray& bytes)
    {
        QFile f(output());
        f.open(QIODevice::WriteOnly | QIODevice::Append);
        f.write(bytes);
        f.close();
        w->tPar_Action();
    }

    FakeClock clock;
    QString downloads;
};
