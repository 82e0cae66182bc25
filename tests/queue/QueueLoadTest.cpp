#include "QueueFixture.h"

#include "app/Hints.h"
#include "decode/Decoder.h"
#include "download/window/Downloader.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

TEST_F(QueueTest, LoadFillsEveryCellOfARow)
{
    const qint64 nzb = addNzb("show.nzb");
    const qint64 id = addFile(nzb, "a.rar", {{1, 500, "m1"}, {2, 12, "m2"}}, "alt.a,alt.b");
    Queue* q = queue();
    ASSERT_EQ(list()->rowCount(), 1);
    const std::pair<int, QString> expected[] = {
        {0, "a.rar"}, {1, ""},       {2, "2"},
        {3, ""},      {4, ""},       {5, ""},
        {6, "alt.a,alt.b"},          {7, "show.nzb"},
        {96, ""},     {97, "000000000000000000000000512"},
        {98, QString::number(nzb)},  {99, QString::number(id)},
    };
    for (const auto& [column, text] : expected)
        EXPECT_EQ(list()->cell(0, column), text) << "cell " << column;
    // Columns 1 to 4 centre their cells under their centred headings.
    for (int c = 0; c < QueueList::kColumns; ++c) {
        const int want = (c >= 1 && c <= 4) ? Qt::AlignHCenter : Qt::AlignLeft;
        EXPECT_EQ(list()->topLevelItem(0)->textAlignment(c) & Qt::AlignHorizontal_Mask, want) << "column " << c;
        EXPECT_EQ(list()->headerItem()->textAlignment(c) & Qt::AlignHorizontal_Mask, want) << "column " << c;
    }
    EXPECT_TRUE(q->DoneLoading);
    EXPECT_EQ(q->stStatus->text(), "Ready. Click Start on the Downloader window.");
    EXPECT_TRUE(Downloader::instance()->pbStart->isEnabled());
    EXPECT_TRUE(Downloader::instance()->pbCheck->isEnabled());
}

TEST_F(QueueTest, LoadKeepsTheQueueOrderAndToleratesAMissingNzbRow)
{
    const qint64 nzb = addNzb("n.nzb");
    const qint64 b = addFile(nzb, "b.bin", segments(1, "b"));
    const qint64 a = addFile(nzb, "a.bin", segments(1, "a"));
    const qint64 orphan = addFile(nzb + 100, "c.bin", segments(1, "c"));
    conn.exec(QStringLiteral("Update NZBFiles Set TheOrder=0 where ID=?"), {a});
    conn.exec(QStringLiteral("Update NZBFiles Set TotalBytes=NULL where ID=?"), {orphan});
    Q_UNUSED(b);
    queue();
    EXPECT_EQ(rowNames(), (QStringList{"a.bin", "b.bin", "c.bin"}));
    EXPECT_EQ(list()->cell(2, 7), "");
    EXPECT_EQ(list()->cell(2, 98), "");
    EXPECT_EQ(list()->cell(2, 97), QString(27, '0'));
    EXPECT_EQ(list()->cell(2, 99), QString::number(orphan));
}

TEST_F(QueueTest, AnEmptyQueueDisablesStartAndCheck)
{
    Downloader::instance();
    Queue* q = queue();
    EXPECT_EQ(q->stStatus->text(), "Ready. Click Import if you have an NZB file.");
    EXPECT_FALSE(Downloader::instance()->pbStart->isEnabled());
    EXPECT_FALSE(Downloader::instance()->pbCheck->isEnabled());
}

TEST_F(QueueTest, FirstRunWithFilesShowsTheDownloadWindowAndTheHint)
{
    addFile(addNzb("n.nzb"), "a.rar", segments(2, "a"));
    Code::FirstRun = true;
    queue();
    ASSERT_TRUE(Downloader::isOpen());
    EXPECT_TRUE(Downloader::existing()->isVisible());
    EXPECT_TRUE(Downloader::existing()->pbStart->isEnabled());
    EXPECT_TRUE(Hint2::isOpen() && Hint2::existing()->isVisible());
}

TEST_F(QueueTest, LoadCountsPartFilesAndQueuesCompleteFilesOnce)
{
    const qint64 nzb = addNzb("n.nzb");
    addFile(nzb, "movie.rar", segments(3, "m"));
    addFile(nzb, "some.rar", segments(3, "s"));
    addFile(nzb, "done.rar", segments(2, "d"));
    addFile(nzb, "movie.rar", segments(3, "x"));  // same name lower down: never counted
    // Part files match rows without regard to case.
    touchPart("Movie.RAR", 1);
    touch(Code::fParts.get() + "/movie.rar-P00002.TXT", "220 0 <m2> article\r\n\r\n");
    touchPart("movie.rar", 3);
    touchPart("some.rar", 2);
    touchDownload("done.rar");
    touchPart("done.rar", 1);
    touchPart("stranger.rar", 1);
    touch(Code::fParts.get() + "/short.txt");
    touch(Code::fParts.get() + "/movie.rar-x00004.txt");

    Queue* q = queue();
    const QStringList done{list()->cell(0, 3), list()->cell(1, 3), list()->cell(2, 3), list()->cell(3, 3)};
    // A part file left beside a finished file never counts it past its total.
    EXPECT_EQ(done, (QStringList{"3", "1", "2", ""}));
    EXPECT_EQ(list()->cell(2, 1), "Yes");
    EXPECT_EQ(list()->cell(2, 96), list()->cell(2, 97));
    EXPECT_EQ(std::vector<QString>(q->DecodeStack.begin(), q->DecodeStack.end()),
              std::vector<QString>{"3-movie.rar"});

    // A restart finds the complete file again; a reload while it still
    // waits for a decoder does not queue it a second time.
    q->Load();
    EXPECT_EQ(q->DecodeStack.size(), 1u);
    EXPECT_EQ(q->FeedDecoder(), "3-movie.rar");
    q->Load();
    EXPECT_EQ(q->DecodeStack.size(), 1u);
}

TEST_F(QueueTest, AReloadSkipsAFileThatADecoderIsJoining)
{
    addFile(addNzb("n.nzb"), "movie.rar", segments(2, "m"));
    touchPart("movie.rar", 1);
    touchPart("movie.rar", 2);
    auto* busy = new Decoder();
    busy->TheFilename = "MOVIE.rar";
    busy->ThreadFlag = false;
    {
        std::lock_guard<std::mutex> lock(Code::DecodersLock);
        Code::Decoders.push_back(busy);
    }
    Queue* q = queue();
    EXPECT_TRUE(q->DecodeStack.empty());
    busy->ThreadFlag = true;  // idle again: its file is no longer held
    q->Load();
    EXPECT_EQ(q->DecodeStack.size(), 1u);
    delete busy;
}

TEST_F(QueueTest, AReloadDuringARunLeavesRunControlsDisabled)
{
    addFile(addNzb("n.nzb"), "a.rar", segments(2, "a"));
    Queue* q = queue();
    Downloader* d = Downloader::instance();
    // What Start does.
    d->pbStart->setEnabled(false);
    d->pbCheck->setEnabled(false);
    q->DisableScreen();
    Code::Downloading = true;

    Code::QueueLoad = true;
    q->tGui_Action();
    EXPECT_FALSE(d->pbStart->isEnabled());
    EXPECT_FALSE(d->pbCheck->isEnabled());
    EXPECT_FALSE(q->pbClear->isEnabled());
    EXPECT_FALSE(q->pbClearAll->isEnabled());
    EXPECT_FALSE(q->pbAdjust->isEnabled());
    EXPECT_TRUE(q->pbImport->isEnabled());
    EXPECT_TRUE(q->pbImportMany->isEnabled());

    // An import that bails out mid-run is no way round it either.
    q->DisableScreen();
    Code::QueueEnable = true;
    q->tGui_Action();
    EXPECT_FALSE(q->pbClear->isEnabled());
    EXPECT_TRUE(q->pbImport->isEnabled());

    // The end of the run enables them all.
    Code::Downloading = false;
    q->EnableScreen();
    EXPECT_TRUE(q->pbClear->isEnabled());
}

TEST_F(QueueTest, ALoadWithoutADatabaseLogsAndKeepsTheButtonsOff)
{
    startDebugLog();
    Queue* q = queue();
    Code::fGlobalDB = Code::AppDataFolder + "/missing/none.sqlite";
    q->Load();
    EXPECT_TRUE(dialogs().messages.contains("Can't open Quorvane-64.sqlite database file."));
    EXPECT_FALSE(q->DoneLoading);
    EXPECT_FALSE(q->pbImport->isEnabled());
    EXPECT_EQ(q->stStatus->text(), "Loading files...");
    EXPECT_TRUE(debugLog().contains("Queue.Load: Unknown error."));
}

// A part file is named after its file's name only: one that an earlier file
// of the same name left names another article in its head, and counts for
// nothing. The feeder stacks its part to be fetched.
TEST_F(QueueTest, APartFileCountsOnlyForTheArticleItHolds)
{
    struct Case {
        const char* filename;
        QByteArray content;  // of part file 1; the file lists "<filename>1" as part 1
        bool counts;
    };
    const std::vector<Case> cases{
        {"status.bin", "220 0 <status.bin1> article\r\nMessage-ID: <status.bin1>\r\n\r\n=ybegin\r\n", true},
        {"header.bin", "Path: p\r\nmessage-id:  <header.bin1>\r\n\r\nbody\r\n", true},
        {"either.bin", "220 0 <other@x> article\r\nMessage-ID: <either.bin1>\r\n\r\nbody\r\n", true},
        // The program always saves the status line: a part file that names
        // no article (cut short by a power cut, or not the program's) is
        // fetched again.
        {"nothing.bin", "=ybegin part=1 name=nothing.bin\r\ndata\r\n", false},
        {"empty.bin", "", false},
        {"stale.bin", "220 0 <stale.bin1@old> article\r\nMessage-ID: <stale.bin1@old>\r\n\r\nbody\r\n", false},
        {"staleheader.bin", "Path: p\r\nMessage-ID: <old@x>\r\n\r\nbody\r\n", false},
        // Byte for byte: a message-id in other letter case is another one.
        {"case.bin", "220 0 <CASE.BIN1> article\r\n\r\nbody\r\n", false},
    };
    const qint64 nzb = addNzb("n.nzb");
    for (const Case& c : cases) {
        addFile(nzb, c.filename, segments(2, c.filename));
        touch(Code::fParts.get() + "/" + c.filename + "-p00001.txt", c.content);
        touch(Code::fParts.get() + "/" + c.filename + "-p00002.txt",
              "220 0 <" + QByteArray(c.filename) + "2> article\r\n\r\nbody\r\n");
    }
    Queue* q = queue();
    QStringList complete;
    for (size_t r = 0; r < cases.size(); ++r) {
        EXPECT_EQ(list()->cell(int(r), 3), cases[r].counts ? "2" : "1") << cases[r].filename;
        if (cases[r].counts)
            complete << QStringLiteral("2-") + cases[r].filename;
    }
    QStringList queued(q->DecodeStack.begin(), q->DecodeStack.end());
    queued.sort();
    complete.sort();
    EXPECT_EQ(queued, complete);

    // The feeder stacks the part of another article's part file, and only it.
    Code::AllFilesDone = false;
    q->StartFeeder();
    for (size_t r = 0; r < cases.size(); ++r)
        q->tFeed_Action();
    QStringList stacked;
    for (const PartPtr& p : Code::aStack)
        stacked << p->MessageID;
    stacked.sort();
    EXPECT_EQ(stacked, (QStringList{"case.bin1", "empty.bin1", "nothing.bin1", "stale.bin1", "staleheader.bin1"}));
}

// Each load reads the part files' heads as they stand then, and the file's
// part list judges them again: nothing seen at an earlier load stands in.
TEST_F(QueueTest, EveryLoadJudgesThePartFilesAsTheyStandThen)
{
    const qint64 nzb = addNzb("n.nzb");
    addFile(nzb, "replaced.rar", segments(2, "r"));
    addFile(nzb, "rewritten.rar", segments(2, "w"));
    const qint64 requeued = addFile(nzb, "requeued.rar", segments(2, "q"));
    addFile(nzb, "kept.rar", segments(2, "k"));
    addFile(nzb, "linked.rar", segments(2, "l"));
    for (const char* name : {"replaced.rar", "rewritten.rar", "requeued.rar", "kept.rar", "linked.rar"})
        for (int part = 1; part <= 2; ++part)
            touchPart(name, part);
    // A part file that is a link into another file system, where possible.
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/qv-test-XXXXXX"));
    const QString parts = Code::fParts.get() + QStringLiteral("/");
    QString linkedTarget = parts + QStringLiteral("linked.rar-p00001.txt");
    struct stat partsDisk {};
    struct stat otherDisk {};
    if (elsewhere.isValid() && ::stat(QFile::encodeName(Code::fParts.get()).constData(), &partsDisk) == 0
        && ::stat(QFile::encodeName(elsewhere.path()).constData(), &otherDisk) == 0
        && partsDisk.st_dev != otherDisk.st_dev) {
        const QString target = elsewhere.path() + QStringLiteral("/part");
        ASSERT_TRUE(QFile::rename(linkedTarget, target) || QFile::copy(linkedTarget, target));
        QFile::remove(linkedTarget);
        ASSERT_TRUE(QFile::link(target, linkedTarget));
        linkedTarget = target;
    }
    Queue* q = queue();
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(list()->cell(r, 3), "2") << r;

    const QByteArray other = "220 0 <rr1@old> article\r\nMessage-ID: <rr1@old>\r\n\r\nx";
    // Another file put in its place, and files written over where they
    // stand, the same size, another article.
    touch(parts + "replaced.new", other);
    ASSERT_EQ(std::rename(QFile::encodeName(parts + "replaced.new").constData(),
                          QFile::encodeName(parts + "replaced.rar-p00001.txt").constData()),
              0);
    for (const QString& path : {parts + "rewritten.rar-p00002.txt", linkedTarget}) {
        QFile f(path);
        const qint64 size = f.size();
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray same = "220 0 <v2> article\r\nMessage-ID: <v2>\r\n\r\n";
        same += QByteArray(size - same.size(), 'y');
        ASSERT_EQ(same.size(), size);
        f.write(same);
    }
    // A file cleared and queued again under its name, listing other
    // articles: its part files, untouched, no longer hold its parts.
    conn.exec(QStringLiteral("Delete from NZBFiles where ID=?"), {requeued});
    addFile(nzb, "requeued.rar", segments(2, "other"));

    q->DecodeStack.clear();
    q->Load();
    EXPECT_EQ(rowNames(), (QStringList{"replaced.rar", "rewritten.rar", "kept.rar", "linked.rar", "requeued.rar"}));
    EXPECT_EQ(list()->cell(0, 3), "1");
    EXPECT_EQ(list()->cell(1, 3), "1");
    EXPECT_EQ(list()->cell(2, 3), "2");
    EXPECT_EQ(list()->cell(3, 3), "1");
    EXPECT_EQ(list()->cell(4, 3), "");
    EXPECT_EQ(QStringList(q->DecodeStack.begin(), q->DecodeStack.end()), QStringList{"2-kept.rar"});
}

TEST_F(QueueTest, ANameThatIsNotTextCountsForNoFile)
{
    // A queued name with a character the subject could not give, and beside
    // its part file a twin whose name holds the raw byte in its place:
    // decoded, the twin's name would be the part file's own.
    const qint64 nzb = addNzb("n.nzb");
    const QString name = QStringLiteral("a") + QChar(0xFFFD) + QStringLiteral(".rar");
    addFile(nzb, name, segments(2, "u"));
    touchPart(name, 1);
    const QByteArray parts = QFile::encodeName(Code::fParts.get()) + "/";
    ASSERT_EQ(::link((parts + QFile::encodeName(name) + "-p00001.txt").constData(),
                     (parts + "a\xff.rar-p00001.txt").constData()),
              0);
    Queue* q = queue();
    EXPECT_EQ(list()->cell(0, 3), "1");
    EXPECT_TRUE(q->DecodeStack.empty());
}
