/*
 * Tests FixFilename. It cleans a name by trimming it and removing apostrophes and colons, then
 * looks for it in the NZBFiles queue, ignoring letter case including non-ASCII letters. A taken
 * name gets ".QV-DUPE" plus the next value of the Counter in the Unknown table, padded to at least
 * four digits and written back. Any failure returns the empty string and shows the can't-save
 * message, from the main thread even when the call runs on a worker. The fixture seeds the
 * database and keeps its own connection for queueing names and reading or setting the counter.
 */
#include "SeededDatabase.h"

#include "core/Code.h"
#include "core/TextUtils.h"
#include "db/Database.h"
#include "support/Recorders.h"

#include <QCoreApplication>
#include <QSet>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const QString kCantSave = QStringLiteral("Can't save file. There might be illegal characters in the filename.");

class FixFilename : public ::testing::Test {
protected:
    void SetUp() override
    {
        makeSeededDatabase();
        ASSERT_TRUE(conn.open(Code::fGlobalDB));
        dialogs().clear();
    }
    void queue(const QString& name)
    {
        // A bound parameter, so quotes in names are stored as given.
        ASSERT_TRUE(conn.exec(QStringLiteral("Insert into NZBFiles (Filename) values (?)"), {name}));
    }
    void setCounter(qint64 v)
    {
        ASSERT_TRUE(conn.exec(QStringLiteral("Update Unknown Set Counter=?"), {v}));
    }
    // Reads the single row of the Unknown table.
    qint64 counter() { return conn.first(QStringLiteral("Select Counter from Unknown")).integer("Counter"); }

    db::Database conn;
};

}  // namespace

TEST_F(FixFilename, DuplicateGetsTheNextCounter)
{
    queue("movie.avi");
    setCounter(41);
    // 41 plus one is 42, padded to "0042", and the counter is stored as 42.
    EXPECT_EQ(Code::FixFilename("movie.avi"), "movie.avi.QV-DUPE0042");
    EXPECT_EQ(counter(), 42);
    // The leading space is trimmed before the lookup, so this is still a duplicate.
    EXPECT_EQ(Code::FixFilename(" movie.avi"), "movie.avi.QV-DUPE0043");
    // The queue matches names ignoring letter case, so these are taken too.
    EXPECT_EQ(Code::FixFilename("MOVIE.avi"), "MOVIE.avi.QV-DUPE0044");
    queue(QString::fromUtf8("\xc3\x84rger.avi"));
    // Ä and ä match, so case is ignored beyond ASCII.
    EXPECT_EQ(Code::FixFilename(QString::fromUtf8("\xc3\xa4RGER.avi")), QString::fromUtf8("\xc3\xa4RGER.avi.QV-DUPE0045"));
    EXPECT_TRUE(dialogs().messages.isEmpty());
}

TEST_F(FixFilename, FreeNamesAreCleanedAndLeaveTheCounter)
{
    queue("Movie.avi");
    queue("x");
    setCounter(7);
    EXPECT_EQ(Code::FixFilename("Movie2.avi"), "Movie2.avi");
    // Trimmed, and the apostrophe and colon are removed. Free names do not touch the counter.
    EXPECT_EQ(Code::FixFilename(" it's:ok.avi "), "itsok.avi");
    EXPECT_EQ(Code::FixFilename("x' OR 'a'='a"), "x OR a=a");
    EXPECT_EQ(Code::FixFilename("x%"), "x%");
    // A name made only of removed characters cleans to the empty string.
    EXPECT_EQ(Code::FixFilename("::"), "");
    EXPECT_EQ(counter(), 7);
}

TEST_F(FixFilename, CounterPastFourDigitsKeepsTheNameWithinTheLimit)
{
    const QString longName = Code::CleanFilename(QString(300, u'a') + ".avi");
    queue(longName);
    queue("b.avi");
    setCounter(12344);
    // 12345 already has five digits, so the padding does not cut it.
    EXPECT_EQ(Code::FixFilename("b.avi"), "b.avi.QV-DUPE12345");
    const QString fixed = Code::FixFilename(longName);
    EXPECT_TRUE(fixed.endsWith("a.avi.QV-DUPE12346"));
    // The base is cut so the 300-byte name yields a fixed total of MaxFileNameBytes plus 12 bytes.
    EXPECT_EQ(fixed.toUtf8().size(), Code::MaxFileNameBytes + 12);
}

TEST_F(FixFilename, FailuresGiveTheEmptyNameAndTellTheUser)
{
    queue("a.avi");
    // Without the counter row, a duplicate cannot be numbered.
    ASSERT_TRUE(conn.exec("Delete from Unknown"));
    EXPECT_EQ(Code::FixFilename("a.avi"), "");  // a duplicate that cannot be numbered
    EXPECT_EQ(dialogs().messages, QStringList{kCantSave});

    dialogs().clear();
    // Without the queue table even a free name fails.
    ASSERT_TRUE(conn.exec("Drop table NZBFiles"));
    EXPECT_EQ(Code::FixFilename("b.avi"), "");
    EXPECT_EQ(dialogs().messages, QStringList{kCantSave});

    dialogs().clear();
    Code::fGlobalDB = testHome() + "/missing/Quorvane-64.sqlite";
    EXPECT_EQ(Code::FixFilename("c.avi"), "");
    // A missing database gives two messages in this order.
    EXPECT_EQ(dialogs().messages, QStringList({"Can't open Quorvane-64.sqlite database file.", kCantSave}));
}

// Each thread has its own connection, as the import and the decoders do,
// and the import numbers its "Unknown-" names from the same counter at the
// same time (the rival below, which retries at once while the counter is
// locked and commits without syncing, so that it slips in wherever it can): no two users of the counter may share a number.
TEST_F(FixFilename, ConcurrentDuplicatesGetDistinctNumbers)
{
    queue("same.avi");
    std::atomic<bool> stop{false};
    QList<qint64> rivalNumbers;
    // The rival increments the same counter on its own connection. A zero busy timeout and no
    // syncing let it retry at once and interleave as tightly as it can with FixFilename.
    std::thread rival([&] {
        db::Database own;
        ASSERT_TRUE(own.open(Code::fGlobalDB));
        ASSERT_TRUE(own.exec("PRAGMA synchronous=OFF"));
        sqlite3_busy_timeout(own.handle(), 0);
        while (!stop) {
            try {
                // Returning gives the incremented value in the same statement, so the rival's
                // numbers are exact.
                for (const db::Row& r : own.query("Update Unknown Set Counter=Counter+1 Returning Counter"))
                    rivalNumbers << r.integer("Counter");
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            } catch (const db::Error&) {
                // A locked database throws db::Error, and the loop retries.
                std::this_thread::yield();  // busy: try again at once
            }
        }
    });

    constexpr int threads = 4, calls = 25;
    std::mutex lock;
    QStringList names;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < calls; ++i) {
                const QString n = Code::FixFilename("same.avi");
                // The list is shared by all workers, so appends are guarded.
                std::lock_guard<std::mutex> g(lock);
                names << n;
            }
        });
    for (auto& w : workers)
        w.join();
    stop = true;
    rival.join();

    QSet<qint64> numbers;
    for (const QString& n : names) {
        ASSERT_TRUE(n.startsWith("same.avi.QV-DUPE")) << n.toStdString();
        // Skips the 16 characters of "same.avi.QV-DUPE" to read the number.
        numbers << n.mid(16).toLongLong();
    }
    // 4 threads times 25 calls give 100 names, and all their numbers must differ.
    EXPECT_EQ(numbers.size(), threads * calls);
    for (qint64 r : rivalNumbers)
        EXPECT_FALSE(numbers.contains(r)) << r;
    // Every increment by either side is counted once: none lost, none doubled.
    EXPECT_EQ(counter(), threads * calls + rivalNumbers.size());
}

TEST_F(FixFilename, MessagesFromWorkerThreadsAreShownOnTheMainThread)
{
    Code::fGlobalDB = testHome() + "/missing/Quorvane-64.sqlite";
    QString result = "unset";
    // The result is read only after join, so no lock is needed.
    std::thread worker([&] { result = Code::FixFilename("a.avi"); });
    worker.join();
    EXPECT_EQ(result, "");
    // Nothing is shown until the main thread processes the posted events.
    EXPECT_TRUE(dialogs().messages.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs().messages, QStringList({"Can't open Quorvane-64.sqlite database file.", kCantSave}));
}
