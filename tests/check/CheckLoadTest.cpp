// Loading the check list: which files and articles still need checking.
#include "CheckFixture.h"

namespace {

class CheckLoadTest : public CheckFixture {};

QStringList stackIds(CheckFiles* w)
{
    QStringList ids;
    for (const Part2Ptr& p : w->HeadStack)
        ids << p->MessageID;
    return ids;
}

}  // namespace

TEST_F(CheckLoadTest, OnlyArticlesNeitherFinishedNorOnDiskAreChecked)
{
    // A finished file, one finished and taken out of the Downloads folder
    // since, a file with some parts saved, one with all parts saved but not
    // yet decoded, and one with nothing yet.
    queueFile("done.bin", entries("d", {1, 2, 3}));
    inDownloads("done.bin");
    const qint64 goneId = queueFile("gone.bin", entries("g", {1, 2}));
    conn.exec("Update NZBFiles Set MD5hash16='0123456789ABCDEF0123456789ABCDEF-200' where ID=?", {goneId});
    const qint64 halfId = queueFile("half.bin", entries("h", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    for (int n : {2, 5, 9})
        partOnDisk("half.bin", n);
    queueFile("saved.bin", entries("s", {1, 2}));
    partOnDisk("saved.bin", 1);
    partOnDisk("saved.bin", 2);
    queueFile("new.bin", entries("n", {1, 2}));

    CheckFiles* w = loaded();
    EXPECT_EQ(rowTexts(w), (QStringList{"half.bin|7||", "new.bin|2||"}));
    EXPECT_EQ(w->List->cell(0, CheckList::kFileID), QString::number(halfId));
    EXPECT_EQ(stackIds(w), (QStringList{id("h", 1), id("h", 3), id("h", 4), id("h", 6), id("h", 7), id("h", 8),
                                        id("h", 10), id("n", 1), id("n", 2)}));
    EXPECT_EQ(w->TotalParts, 9);
    // No server: the list stands, nothing connects.
    EXPECT_EQ(w->stStatus->text(), "Logging on to server(s)...");
    EXPECT_EQ(w->bar->maximum(), 100);
    EXPECT_EQ(w->bar->value(), 0);
    EXPECT_FALSE(w->news.front()->isConnected());
}

// A value that is no MD5-16K value records nothing finished: the file is
// checked like any other not in the Downloads folder.
TEST_F(CheckLoadTest, OnlyAnMD5ValueSparesAFileNotOnDisk)
{
    for (const char* value : {"-0", "", "abc"}) {
        SCOPED_TRACE(value);
        conn.exec("Delete from NZBFiles");
        const qint64 fileId = queueFile("f.bin", entries("f", {1}));
        conn.exec("Update NZBFiles Set MD5hash16=? where ID=?", {QString(value), fileId});
        CheckFiles* w = loaded();
        EXPECT_EQ(rowTexts(w), QStringList{"f.bin|1||"});
        delete w;
    }
}

// Only a part file whose head names its article spares the check: one
// left empty or headless by a power cut, or one of another article, does not.
TEST_F(CheckLoadTest, APartFileThatDoesNotNameItsArticleIsNoPartOnDisk)
{
    queueFile("cut.bin", entries("c", {1, 2, 3, 4}));
    const QString parts = Code::fParts.get() + "/cut.bin-p0000";
    touch(parts + "1.txt");  // "x": no head
    ASSERT_TRUE(QFile(parts + "2.txt").open(QIODevice::WriteOnly));  // empty
    QFile other(parts + "3.txt");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("220 0 <c3@old> article\r\nMessage-ID: <c3@old>\r\n\r\nx");
    other.close();
    partOnDisk("cut.bin", 4);

    CheckFiles* w = loaded();
    EXPECT_EQ(rowTexts(w), QStringList{"cut.bin|3||"});
    EXPECT_EQ(stackIds(w), (QStringList{id("c", 1), id("c", 2), id("c", 3)}));
}

TEST_F(CheckLoadTest, RecordsCarryTheEntryAndTheGroupsAsStored)
{
    queueFile("big.bin", {"12-512-abc-def-ghi@example.com", "123456-9-six@x"}, "alt.a, alt.b");
    partOnDisk("big.bin", 123456);  // six digits after "-p"

    CheckFiles* w = loaded();
    ASSERT_EQ(w->HeadStack.size(), 1u);
    const Part2& p = *w->HeadStack.front();
    EXPECT_EQ(p.MessageID, "abc-def-ghi@example.com");
    EXPECT_EQ(p.Number, 12);
    EXPECT_DOUBLE_EQ(p.Bytes, 512);
    EXPECT_EQ(p.Filename, "big.bin");
    EXPECT_EQ(p.aGroups, (QStringList{"alt.a", " alt.b"}));
    EXPECT_EQ(p.iGroups, 0);
    EXPECT_TRUE(p.ServerErrors.isEmpty());
    EXPECT_TRUE(p.Stamp.isEmpty());
    EXPECT_FALSE(p.Found || p.Missing);
    EXPECT_EQ(w->List->cell(0, 1), "1");
}

TEST_F(CheckLoadTest, WhenNothingIsNeededNothingConnects)
{
    queueFile("a.bin", entries("a", {1}));
    inDownloads("a.bin");
    queueFile("b.bin", entries("b", {1, 2}));
    partOnDisk("b.bin", 1);
    partOnDisk("b.bin", 2);
    ServerRow s;
    s.name = "Server";
    addServer(s);

    CheckFiles* w = loaded();
    EXPECT_EQ(w->List->rowCount(), 0);
    EXPECT_TRUE(w->HeadStack.empty());
    EXPECT_EQ(w->stStatus->text(), "All files found in Downloads folder.");
    EXPECT_EQ(w->bar->maximum(), 2);  // it counted both files
    EXPECT_EQ(w->bar->value(), 0);
    EXPECT_EQ(w->aServers.front()->State, "Created");
}

TEST_F(CheckLoadTest, AnEmptyQueueOnlyBeeps)
{
    CheckFiles* w = loaded();
    EXPECT_EQ(desktop().beeps, 1);
    EXPECT_EQ(w->stStatus->text(), "Loading files...");
    EXPECT_EQ(w->List->rowCount(), 0);
}

TEST_F(CheckLoadTest, TwoQueuedRowsOfOneNameGiveTwoRows)
{
    queueFile("same.bin", entries("x", {1, 2, 3}));
    queueFile("same.bin", entries("y", {1}));
    CheckFiles* w = loaded();
    EXPECT_EQ(rowTexts(w), (QStringList{"same.bin|3||", "same.bin|1||"}));
}

TEST_F(CheckLoadTest, StopDuringTheLoadingEndsItAtTheNextFile)
{
    for (const char* name : {"one.bin", "two.bin", "three.bin"})
        queueFile(name, entries(name, {1}));
    CheckFiles* w = window();
    w->LoadTimer->stop();
    // Clicked while the loading lets the event loop run after its first file.
    QTimer::singleShot(0, w, [w] { w->pbStop_Action(); });
    w->LoadTimer_Action();
    EXPECT_EQ(rowTexts(w), QStringList{"one.bin|1||"});
    EXPECT_FALSE(w->pbStop->isEnabled());
    EXPECT_EQ(w->stStatus->text(), "Loading files...");
}

TEST_F(CheckLoadTest, AnUnreadableDatabaseLeavesTheListEmpty)
{
    queueFile("a.bin", entries("a", {1}));
    CheckFiles* w = window();
    w->LoadTimer->stop();
    const QString real = Code::fGlobalDB;
    Code::fGlobalDB = Code::AppDataFolder + "/missing.sqlite";
    w->LoadTimer_Action();
    Code::fGlobalDB = real;
    EXPECT_EQ(dialogs().messages, QStringList{"Can't open Quorvane-64.sqlite database file."});
    EXPECT_EQ(w->List->rowCount(), 0);
    EXPECT_EQ(w->stStatus->text(), "Loading files...");
}

TEST_F(CheckLoadTest, TheLoadingStartsOnceAfterTheWindowOpens)
{
    queueFile("a.bin", entries("a", {1, 2}));
    CheckFiles* w = window();
    EXPECT_TRUE(w->LoadTimer->isActive());
    EXPECT_TRUE(w->LoadTimer->isSingleShot());
    EXPECT_EQ(w->LoadTimer->interval(), 100);
    ASSERT_TRUE(waitUntil([w] { return w->List->rowCount() == 1; }));
    runEventsFor(150);
    EXPECT_EQ(w->List->rowCount(), 1);
    EXPECT_EQ(w->HeadStack.size(), 2u);
}

TEST_F(CheckLoadTest, CountColumnsSortByNumber)
{
    for (const char* name : {"a", "b", "c"})
        queueFile(name, entries(name, {1}));
    CheckFiles* w = loaded();
    w->List->setCell(0, 2, "7");
    w->List->setCell(1, 2, "");
    w->List->setCell(2, 2, "12");
    w->List->sortByColumn(2, Qt::AscendingOrder);
    EXPECT_EQ((QStringList{w->List->cell(0, 2), w->List->cell(1, 2), w->List->cell(2, 2)}),
              (QStringList{"", "7", "12"}));

    int result = 0;
    QTreeWidgetItem* first = w->List->topLevelItem(0);
    QTreeWidgetItem* second = w->List->topLevelItem(1);
    w->List->setCell(0, 3, "4");
    w->List->setCell(1, 3, "4");
    ASSERT_TRUE(w->List_CompareRows(first, second, 3, result));
    EXPECT_EQ(result, -1);
    ASSERT_TRUE(w->List_CompareRows(second, first, 3, result));
    EXPECT_EQ(result, -1);  // equal values never give 0
    EXPECT_FALSE(w->List_CompareRows(first, second, 0, result));
}

TEST_F(CheckLoadTest, ClosingTheWindowDuringTheLoadingEndsIt)
{
    NntpServer news;
    ASSERT_TRUE(news.start());
    ServerRow s;
    s.name = "Server";
    s.port = news.port();
    addServer(s);
    for (const char* name : {"one.bin", "two.bin", "three.bin"})
        queueFile(name, entries(name, {1}));
    CheckFiles* w = window();
    w->LoadTimer->stop();
    // The loading starts, and the window is closed while it lets the event
    // loop run after its first file.
    QTimer::singleShot(0, [w] { w->LoadTimer_Action(); });
    QTimer::singleShot(0, [w] { w->close(); });
    runEventsFor(300);
    EXPECT_FALSE(CheckFiles::isOpen());
    EXPECT_EQ(news.connections, 0);
    EXPECT_TRUE(downloader()->pbStart->isEnabled());
}
