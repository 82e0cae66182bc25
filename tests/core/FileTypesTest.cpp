/*
 * Tests LoadTypes, which rebuilds Code::Types from the Ext column of the FileTypes table under
 * TypesLock. Entries are kept as stored, including case, spaces and duplicates, and every entry
 * containing "**" is moved after the plain ones in its original order. An empty table clears the
 * list and shows one message. A database that cannot be opened leaves both the list and
 * NeedToLoadTypes as they were. ScanForBinaryPost rebuilds the list only while NeedToLoadTypes is
 * set, and a message raised on a worker thread appears only once the main thread processes events.
 */
#include "SeededDatabase.h"

#include "core/Code.h"
#include "core/FileTypes.h"
#include "core/SubjectParser.h"
#include "db/Database.h"
#include "support/Recorders.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Copies the list under TypesLock, as LoadTypes may write it from another thread.
QStringList types()
{
    std::lock_guard<std::mutex> lock(Code::TypesLock);
    return Code::Types;
}

// Clears the table and inserts each extension as a bound parameter, so quotes or spaces are stored
// as given.
void replaceFileTypes(const QStringList& exts)
{
    db::Database conn;
    ASSERT_TRUE(conn.open(Code::fGlobalDB));
    ASSERT_TRUE(conn.exec(QStringLiteral("Delete from FileTypes")));
    for (const QString& e : exts)
        ASSERT_TRUE(conn.exec(QStringLiteral("Insert into FileTypes (Name, Ext) values ('x', ?)"), {e}));
}

}  // namespace

TEST(LoadTypes, SeededTableGivesPlainExtensionsThenPatterns)
{
    makeSeededDatabase();
    dialogs().clear();
    Code::NeedToLoadTypes = true;
    Code::LoadTypes();
    EXPECT_EQ(types(), QStringList({"avi", "bmp", "flv", "flac", "gif", "jpg", "md5", "m3u", "m4a", "mkv",
                                    "mp3", "mp4", "mpg", "nfo", "nzb", "par", "par2", "pdf", "mov", "rar",
                                    "ra", "rm", "sfv", "srr", "srs", "ts", "vob", "wmv", "p**", "r**", "s**"}));
    EXPECT_FALSE(Code::NeedToLoadTypes);
    EXPECT_TRUE(dialogs().messages.isEmpty());
}

TEST(LoadTypes, KeepsEntriesAsStoredAndMovesEveryDoubleStarBehind)
{
    makeSeededDatabase();
    replaceFileTypes({"avi", "r**", "MKV", "a**b", "s**", "avi", " ts"});
    Code::LoadTypes();
    // The duplicate "avi" and the leading space of " ts" survive. "a**b" counts as a pattern
    // though its stars are in the middle.
    EXPECT_EQ(types(), QStringList({"avi", "MKV", "avi", " ts", "r**", "a**b", "s**"}));
}

TEST(LoadTypes, EmptyTableAsksForATypeOnceAndClearsTheList)
{
    makeSeededDatabase();
    replaceFileTypes({});
    {
        std::lock_guard<std::mutex> lock(Code::TypesLock);
        // A stale entry proves the rebuild clears the list rather than leaving it.
        Code::Types = QStringList{"stale"};
    }
    dialogs().clear();
    Code::NeedToLoadTypes = true;
    Code::LoadTypes();
    EXPECT_EQ(dialogs().messages, QStringList{"Please add a FileType."});
    EXPECT_TRUE(types().isEmpty());
    EXPECT_FALSE(Code::NeedToLoadTypes);
}

TEST(LoadTypes, UnopenableDatabaseLeavesListAndFlagAlone)
{
    // A path inside a missing folder, so the database cannot be opened.
    Code::fGlobalDB = testHome() + QStringLiteral("/no/such/file.sqlite");
    {
        std::lock_guard<std::mutex> lock(Code::TypesLock);
        Code::Types = QStringList{"avi"};
    }
    dialogs().clear();
    Code::NeedToLoadTypes = true;
    Code::LoadTypes();
    EXPECT_EQ(types(), QStringList{"avi"});
    // The flag stays set, so a later call tries again.
    EXPECT_TRUE(Code::NeedToLoadTypes);
    EXPECT_TRUE(dialogs().messages.isEmpty());
}

// An empty table shows one message per rebuild, which counts the rebuilds.
TEST(LoadTypes, ParserRebuildsOnceWhenFlagged)
{
    makeSeededDatabase();
    replaceFileTypes({});
    dialogs().clear();
    Code::NeedToLoadTypes = true;
    QString name, ext;
    qint64 number = 0, total = 0;
    Code::ScanForBinaryPost(QStringLiteral("a.avi (1/2)"), name, ext, number, total);
    // The first scan clears the flag, so this second scan does not rebuild and shows no second
    // message.
    Code::ScanForBinaryPost(QStringLiteral("b.avi (1/2)"), name, ext, number, total);
    EXPECT_EQ(dialogs().messages.size(), 1);

    replaceFileTypes({"avi"});
    Code::NeedToLoadTypes = true;
    // After the reload "avi" is known, and the name is parsed with its space.
    Code::ScanForBinaryPost(QStringLiteral("c d.avi (1/2)"), name, ext, number, total);
    EXPECT_EQ(name, "c d.avi");
    EXPECT_EQ(ext, "avi");
}

// The import thread rebuilds the list; its message must reach the user
// through the main thread, never from the worker.
TEST(LoadTypes, MessageFromWorkerThreadIsShownOnMainThread)
{
    makeSeededDatabase();
    replaceFileTypes({});
    dialogs().clear();
    std::thread worker([] { Code::LoadTypes(); });
    worker.join();
    // The worker's message is queued for the main thread and not yet shown.
    EXPECT_TRUE(dialogs().messages.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs().messages, QStringList{"Please add a FileType."});
}
