#pragma once
// Builds a started application with a queue database, part files and
// finished files, and opens the queue window on it.

#include "core/Code.h"
#include "core/DebugLog.h"
#include "db/Database.h"
#include "queue/Queue.h"
#include "queue/QueueImportButton.h"
#include "queue/QueueList.h"
#include "support/AppFixture.h"
#include "support/SavedPart.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

struct Segment {
    qint64 number;
    qint64 bytes;
    QString messageID;
};

// "n-bytes-id" entries joined by tabs, as the import writes them.
inline QString partList(const std::vector<Segment>& segments)
{
    QStringList entries;
    for (const Segment& s : segments)
        entries << QStringLiteral("%1-%2-%3").arg(s.number).arg(s.bytes).arg(s.messageID);
    return entries.join(QLatin1Char('\t'));
}

// Segments 1..count of a file, message-ids prefix + number.
inline std::vector<Segment> segments(int count, const QString& prefix, qint64 bytes = 100)
{
    std::vector<Segment> out;
    for (int i = 1; i <= count; ++i)
        out.push_back({i, bytes, prefix + QString::number(i)});
    return out;
}

class QueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        startApp();
        Code::FirstRun = false;
        Code::Downloading = false;
        Code::StopFlag = false;
        Code::AllFilesDone = false;
        Code::aStack.clear();
        Code::eStack.clear();
        Code::aActiveParts.clear();
        Code::aGivenUpParts.clear();
        Code::FeedListPointer = 0;
        ASSERT_TRUE(conn.open(Code::fGlobalDB));
    }

    void TearDown() override
    {
        if (Queue::isOpen())
            delete Queue::existing();
    }

    qint64 addNzb(const QString& name)
    {
        conn.exec(QStringLiteral("Insert into NZB (Name, ExpectedBytes) values (?, 0)"), {name});
        return conn.lastInsertId();
    }

    // A queued file; its order follows the files added before it.
    qint64 addFile(qint64 nzbId, const QString& filename, const std::vector<Segment>& segs,
                   const QString& groups = QStringLiteral("alt.binaries.test"))
    {
        qint64 total = 0;
        for (const Segment& s : segs)
            total += s.bytes;
        conn.exec(QStringLiteral("Insert into NZBFiles (NZBID, Filename, TotalParts, Ext, Parts, Groups, Subject, "
                                 "TotalBytes, TheOrder) values (?, ?, ?, '', ?, ?, ?, ?, ?)"),
                  {nzbId, filename, static_cast<qint64>(segs.size()), partList(segs), groups, filename, total,
                   ++order});
        return conn.lastInsertId();
    }

    static void touch(const QString& path, const QByteArray& content = "x")
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(content);
    }
    // The part file of the article that the file of that name lists.
    static void touchPart(const QString& filename, qint64 number)
    {
        ASSERT_TRUE(support::writeSavedPart(filename, number)) << filename.toStdString();
    }
    static void touchDownload(const QString& filename) { touch(Code::fDownloads.get() + QStringLiteral("/") + filename); }

    static Queue* queue() { return Queue::instance(); }
    static QueueList* list() { return queue()->List; }

    // The file names of the rows, top to bottom.
    static QStringList rowNames()
    {
        QStringList names;
        for (int r = 0; r < list()->rowCount(); ++r)
            names << list()->cell(r, 0);
        return names;
    }

    // Debug logging on, from an empty log.
    static void startDebugLog()
    {
        Code::DebugOn = true;
        Code::StartDebugMode();
    }
    static QString debugLog()
    {
        QFile f(Code::AppDataFolder + QStringLiteral("/Quorvane-Debug.txt"));
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(f.readAll());
    }

    db::Database conn;
    qint64 order = 0;
};
