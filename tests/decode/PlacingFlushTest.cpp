// A decoded file is on the disk, data and name, before its part files go
// and before the queue records it done; a flush that fails is a failure
// that keeps the part files. A test cannot cut the power: it watches the
// order of the flushes and makes them fail.

#include "DecodeFixtures.h"

#include "decode/FinishedFile.h"
#include "decode/PlacementRecord.h"

#include <QDir>
#include <QTemporaryDir>

#include <cerrno>
#include <mutex>

namespace {

// The flushes of a test, in their order; the real flush still runs unless
// the path is one to fail.
struct FlushWatch {
    struct Seen {
        QString path;
        bool folder;
        int partsLeft;     // of the file in work, at that moment
        QStringList downloads;
        QVariant notedPath;  // the row's Path at that moment
    };
    std::mutex lock;
    std::vector<Seen> seen;
    std::function<bool(const QString&)> fails = [](const QString&) { return false; };
    std::function<Seen(const QString&)> look;

    FlushWatch()
    {
        decode::setFlushHook([this](const QString& path) {
            Seen s = look ? look(path) : Seen{path, QFileInfo(path).isDir(), 0, {}, {}};
            {
                std::lock_guard<std::mutex> l(lock);
                seen.push_back(s);
            }
            return fails(path) ? EIO : 0;
        });
    }
    ~FlushWatch() { decode::setFlushHook(nullptr); }
};

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

}  // namespace

class PlacingFlushTest : public DecodeTest {
protected:
    void SetUp() override
    {
        DecodeTest::SetUp();
        addFile(addNzb("n.nzb"), "obf.bin", segments(3, "o", 20000));
        writeParts("obf.bin", fx::yencArticles(data, 3, "holiday.bin"));
        queue();
        watch.look = [](const QString& path) {
            db::Database c;
            QVariant noted;
            if (c.open(Code::fGlobalDB))
                noted = c.first("Select Path from NZBFiles where Filename='obf.bin'").value("Path");
            return FlushWatch::Seen{path, QFileInfo(path).isDir(), partsLeft("obf.bin", 3),
                                    filesIn(Code::fDownloads.get()), noted};
        };
    }

    // One decode of the file, handed over.
    Decoder* decode()
    {
        queue()->DecodeStack.push_front("3-obf.bin");
        Decoder* d = Decoder::findOpen(1) ? Decoder::findOpen(1) : startedDecoder();
        EXPECT_TRUE(d && cycle(d));
        return d;
    }

    const QByteArray data = fx::randomBytes(50000, 41);
    FlushWatch watch;
};

// The note, then the decoded data, then its name in the Downloads folder:
// all before a part file goes. The rename to the body's name comes after
// and is flushed as well, before the queue hears of the file.
TEST_F(PlacingFlushTest, TheFileIsOnTheDiskBeforeItsPartFilesGo)
{
    Decoder* d = decode();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(fx::readFile(downloads("holiday.bin")), data);
    EXPECT_EQ(fileRow("holiday.bin").text("MD5hash16"), fx::valueOf(data));
    EXPECT_EQ(partsLeft("obf.bin", 3), 0);

    const QString downloadsFolder = QFileInfo(Code::fDownloads.get()).absoluteFilePath();
    const QString noted = QFileInfo(downloads("holiday.bin")).absoluteFilePath();
    ASSERT_GE(watch.seen.size(), 2u);
    const FlushWatch::Seen& decoded = watch.seen[0];
    EXPECT_EQ(decoded.path, d->DecodedFile());
    EXPECT_EQ(decoded.partsLeft, 3);
    EXPECT_TRUE(decoded.downloads.isEmpty());
    EXPECT_EQ(decoded.notedPath.toString(), noted);
    const FlushWatch::Seen& name = watch.seen[1];
    EXPECT_EQ(name.path, downloadsFolder);
    EXPECT_EQ(name.partsLeft, 3);
    EXPECT_EQ(name.downloads, QStringList{"obf.bin"});
    // The rename to the body's name: its folder is flushed last.
    const FlushWatch::Seen& last = watch.seen.back();
    EXPECT_EQ(last.path, downloadsFolder);
    EXPECT_EQ(last.downloads, QStringList{"holiday.bin"});
}

// A flush that fails, of the data or of the name: the file is not placed,
// its part files stay, the note is taken back, nothing is handed over.
// Once the disk takes the flush again, the file is decoded and placed.
TEST_F(PlacingFlushTest, AFlushThatFailsKeepsThePartFiles)
{
    struct Case {
        const char* what;
        std::function<bool(const QString&)> fails;
    };
    const std::vector<Case> cases{
        {"the decoded data", [](const QString& p) { return QFileInfo(p).fileName().startsWith("QVRA-temp-"); }},
        {"the name in the Downloads folder", [](const QString& p) { return QFileInfo(p).isDir(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startDebugLog();
        watch.fails = c.fails;
        Decoder* d = decode();
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->CallQueueFileDone);
        EXPECT_EQ(partsLeft("obf.bin", 3), 3);
        EXPECT_TRUE(filesIn(Code::fDownloads.get()).isEmpty());
        EXPECT_TRUE(tempFilesGone(d));
        const db::Row row = fileRow("obf.bin");
        ASSERT_GT(row.columnCount(), 0);
        EXPECT_TRUE(decode::NotDoneValue(row.value("MD5hash16")));
        EXPECT_TRUE(row.value("Path").isNull());
        EXPECT_EQ(list()->cell(0, 1), "");
        EXPECT_TRUE(debugLog().contains("Can't move to the downloads folder, part files kept: obf.bin"));
    }
    watch.fails = [](const QString&) { return false; };
    decode();
    EXPECT_EQ(fx::readFile(downloads("holiday.bin")), data);
    EXPECT_EQ(partsLeft("obf.bin", 3), 0);
    EXPECT_EQ(list()->cell(0, 1), "Yes");
}

// The move itself, on both of its roads: a failed flush leaves the source
// whole where it was and nothing in the target's folder, not even the
// copy's hidden name.
TEST(DecodeMoves, AFlushThatFailsLeavesTheSourceAndNoTarget)
{
    struct Case {
        const char* what;
        bool copy;
        bool failFolder;
    };
    const std::vector<Case> cases{
        {"rename, data", false, false},
        {"rename, name", false, true},
        {"copy, data", true, false},
        {"copy, name", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir from;
        QTemporaryDir to;
        const QString source = from.filePath("decoded");
        const QString target = to.filePath("film.mkv");
        const QByteArray bytes = fx::randomBytes(100000, 42);
        {
            QFile f(source);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        FlushWatch watch;
        watch.fails = [&](const QString& p) { return QFileInfo(p).isDir() == c.failFolder; };
        const decode::MoveResult r =
            c.copy ? decode::detail::CopyThenRename(source, target) : decode::MoveNoReplace(source, target);
        EXPECT_EQ(r, decode::MoveResult::Failed);
        EXPECT_EQ(fx::readFile(source), bytes);
        EXPECT_TRUE(filesIn(to.path()).isEmpty());
        ASSERT_FALSE(watch.seen.empty());

        watch.fails = [](const QString&) { return false; };
        EXPECT_EQ(c.copy ? decode::detail::CopyThenRename(source, target) : decode::MoveNoReplace(source, target),
                  decode::MoveResult::Moved);
        EXPECT_EQ(fx::readFile(target), bytes);
        EXPECT_FALSE(QFile::exists(source));
    }
}

// A failed fsync is a failure, a file system gone read-only under the
// write included (it has not kept what was just written); only a file
// system that has no flush at all counts as flushed.
TEST(DecodeMoves, OnlyAFileSystemWithoutFlushCountsAsFlushed)
{
    const std::vector<std::pair<int, int>> cases{{0, 0},          {EINVAL, 0},    {ENOSYS, 0},
                                                 {EOPNOTSUPP, 0}, {EROFS, EROFS}, {EIO, EIO},
                                                 {ENOSPC, ENOSPC}, {EDQUOT, EDQUOT}};
    for (const auto& [err, outcome] : cases)
        EXPECT_EQ(decode::detail::FlushOutcome(err), outcome) << err;
}
