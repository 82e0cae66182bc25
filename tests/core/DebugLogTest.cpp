/*
 * Tests the debug log. DebugEntry formats one entry. StartDebugMode empties the log file in
 * AppDataFolder and writes a first entry naming DebugName. WriteDebug appends an entry only after
 * a start and while DebugOn is true. The fixture points AppDataFolder at a fresh folder, reads the
 * file back and splits it into entries, which lets tests check concurrent writers and a log file
 * that cannot be written.
 */
#include "core/Code.h"
#include "core/DebugLog.h"
#include "platform/Clock.h"
#include "support/Recorders.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class DebugLogTest : public ::testing::Test {
protected:
    // These settings are globals, so each test sets them anew. The last test also calls SetUp
    // again to restore them.
    void SetUp() override
    {
        Code::AppDataFolder = testHome() + "/app";
        QDir().mkpath(Code::AppDataFolder);
        Code::DebugName = "QuorvaneMac64-v1.0.0";
        Code::DebugOn = true;
    }
    QByteArray log() const
    {
        QFile f(Code::AppDataFolder + "/Quorvane-Debug.txt");
        // "<absent>" tells a missing file apart from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
    }
    QList<QByteArray> entries() const
    {
        QByteArray all = log();
        // Each entry's text ends in CR LF and the stream adds an LF. Chopping three bytes removes
        // the last entry's ending, and the rest are replaced by a separator byte so split keeps CR
        // LF pairs inside entries intact.
        EXPECT_TRUE(all.endsWith("\r\n\n"));
        all.chop(3);
        return all.replace("\r\n\n", "\x01").split('\x01');
    }
};

}  // namespace

// Hours, minutes and seconds are zero-padded to two digits. CR LF is appended even when the text
// already ends in one, as the third case shows.
TEST(DebugEntry, Format)
{
    const struct {
        int h, m, s;
        const char* place;
        const char* text;
        const char* entry;
    } cases[] = {
        {9, 5, 7, "pbStart.Action", "Unknown error.", "09:05:07 - pbStart.Action: Unknown error.\r\n"},
        {0, 0, 0, "", "", "00:00:00 - : \r\n"},
        {23, 59, 59, "P", "line\r\n", "23:59:59 - P: line\r\n\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Code::DebugEntry(c.h, c.m, c.s, c.place, c.text), QString::fromLatin1(c.entry));
}

TEST_F(DebugLogTest, NothingIsWrittenBeforeTheLogIsStarted)
{
    // No StartDebugMode here, so WriteDebug must not create the file.
    Code::WriteDebug("Place", "text");
    EXPECT_EQ(log(), "<absent>");
}

TEST_F(DebugLogTest, EachStartEmptiesTheLogAndOffStopsEntries)
{
    Code::StartDebugMode();
    Code::WriteDebug("A", "one");
    // The second start wipes the "A: one" entry. "C" is dropped because DebugOn is false at that
    // moment.
    Code::StartDebugMode();
    Code::WriteDebug("B", "two");
    Code::DebugOn = false;
    Code::WriteDebug("C", "dropped");
    Code::DebugOn = true;
    Code::WriteDebug("D", "three");
    // Each entry ends with CR LF and then the stream's own line end.
    const QList<QByteArray> lines = entries();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(" - StartDebugMode: QuorvaneMac64-v1.0.0"));
    EXPECT_TRUE(lines[1].endsWith(" - B: two"));
    EXPECT_TRUE(lines[2].endsWith(" - D: three"));
}

TEST_F(DebugLogTest, EntriesFromManyThreadsNeverInterleave)
{
    Code::StartDebugMode();
    std::vector<std::thread> threads;
    // Six threads write 150 entries each. Each entry carries 40 copies of its thread's letter.
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 150; ++i)
                Code::WriteDebug(QStringLiteral("Thread%1").arg(t), QString(40, QChar('a' + t)));
        });
    for (auto& th : threads)
        th.join();
    const QList<QByteArray> lines = entries();
    // The extra entry is the one StartDebugMode writes.
    ASSERT_EQ(lines.size(), 1 + 6 * 150);
    // The back-reference demands 40 identical letters, and the thread number must match that
    // letter. Any entry mixed with another thread's text fails.
    const QRegularExpression shape(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d - Thread(\\d): ([a-f])\\2{39}$"));
    for (int i = 1; i < lines.size(); ++i) {
        const auto m = shape.match(QString::fromLatin1(lines[i]));
        ASSERT_TRUE(m.hasMatch()) << lines[i].constData();
        EXPECT_EQ(m.captured(1).toInt(), m.captured(2).at(0).unicode() - 'a');
    }
}

// The log is a witness: a log that cannot be made or written loses its
// entries, and nobody who logs notices, on any thread.
TEST_F(DebugLogTest, ALogThatCannotBeWrittenDisturbsNobodyWhoLogs)
{
    // No folder: the start makes no log, and entries go nowhere.
    Code::AppDataFolder = testHome() + "/no/such/folder";
    // With no folder the start makes no log. Neither call may throw.
    EXPECT_NO_THROW(Code::StartDebugMode());
    EXPECT_NO_THROW(Code::WriteDebug("Place", "text"));
    EXPECT_FALSE(QFile::exists(Code::AppDataFolder + "/Quorvane-Debug.txt"));

    // A started log whose file is then replaced by something that cannot
    // be opened for appending.
    SetUp();
    Code::StartDebugMode();
    const QString file = Code::AppDataFolder + "/Quorvane-Debug.txt";
    ASSERT_TRUE(QFile::remove(file));
    // A folder at the log's path makes every append fail.
    ASSERT_TRUE(QDir().mkpath(file));
    // Atomic because the catch runs on several threads.
    std::atomic<int> thrown{0};
    auto write = [&] {
        try {
            Code::WriteDebug("Place", "Unknown error.");
        } catch (...) {
            ++thrown;
        }
    };
    write();
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back(write);
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(thrown, 0);
    // Once the file can be written again, entries go on.
    ASSERT_TRUE(QDir().rmdir(file));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    Code::WriteDebug("After", "back");
    EXPECT_TRUE(log().contains(" - After: back"));
}
