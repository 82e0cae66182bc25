#pragma once
// Shared set-up of the RAR window tests: a started application, a Downloads
// folder of the test's own, a clock the test moves, helpers that drive a
// run and write unrar's output as unrar would, and a maker of small RAR
// archives (files stored, RAR 4 layout) for the real tool.

#include "core/Code.h"
#include "db/Database.h"
#include "platform/Clock.h"
#include "platform/ToolRunner.h"
#include "postprocess/rar/Rar.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <zlib.h>

#include <utility>
#include <vector>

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

// A RAR archive (version 4 layout) holding the given files stored
// uncompressed; names may hold "/" for folders.
inline QByteArray rarArchive(const std::vector<std::pair<QByteArray, QByteArray>>& files)
{
    auto le = [](QByteArray& out, quint64 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    auto block = [&](const QByteArray& afterCrc) {
        QByteArray out;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(afterCrc.constData()), static_cast<uInt>(afterCrc.size()));
        le(out, crc & 0xffff, 2);
        return out + afterCrc;
    };
    QByteArray rar("Rar!\x1a\x07\x00", 7);
    QByteArray main;
    le(main, 0x73, 1);
    le(main, 0, 2);
    le(main, 13, 2);
    main.append(QByteArray(6, '\0'));
    rar += block(main);
    for (const auto& [name, data] : files) {
        QByteArray head;
        le(head, 0x74, 1);
        le(head, 0x8000, 2);  // a data area follows
        le(head, 32 + name.size(), 2);
        le(head, data.size(), 4);
        le(head, data.size(), 4);
        le(head, 3, 1);  // made on Unix
        le(head, crc32(0, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size())), 4);
        le(head, 0x21, 4);
        le(head, 20, 1);
        le(head, 0x30, 1);  // stored
        le(head, name.size(), 2);
        le(head, 0x20, 4);
        rar += block(head + name) + data;
    }
    QByteArray end;
    le(end, 0x7b, 1);
    le(end, 0x4000, 2);
    le(end, 7, 2);
    return rar + block(end);
}

class RarFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        startApp();
        downloads = appFolder() + QStringLiteral("/Downloads");
        QDir().mkpath(downloads);
        Code::fDownloads.set(downloads);
        Code::DeleteWhenDone = QStringLiteral("off");
        Code::RarJobRunning = false;
        // An unrar that ends at once without a word: the test writes the
        // output itself.
        Code::fRarApp = QStringLiteral("/bin/true");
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

    QString output() const { return Code::AppDataFolder + QStringLiteral("/unRar.txt"); }
    QString inDownloads(const QString& name) const { return downloads + QStringLiteral("/") + name; }

    // A window whose run on Downloads/show.part01.rar (or the archive
    // given) has been launched with the silent tool; what unrar "says" is
    // then written with say().
    Rar* startedRun(const QString& input = QString())
    {
        Rar* w = startedRunWithLiveTool(input);
        EXPECT_TRUE(QTest::qWaitFor([&] { return w->sh->hasEnded(); }, 10000));
        return w;
    }
    // The same with Code::fRarApp left running.
    Rar* startedRunWithLiveTool(const QString& input = QString())
    {
        Rar* w = Rar::newWindow();
        w->fInput = input.isEmpty() ? inDownloads(QStringLiteral("show.part01.rar")) : input;
        w->FixPath = 2;
        w->StartProcess();
        w->tDeleteOutput_Action();
        return w;
    }
    // Appends to the output file and lets the poll timer tick once.
    void say(Rar* w, const QByteArray& bytes)
    {
        QFile f(output());
        f.open(QIODevice::WriteOnly | QIODevice::Append);
        f.write(bytes);
        f.close();
        w->tRar_Action();
    }

    FakeClock clock;
    QString downloads;
};
