// The part file: dot-stuffing undone, written through the temporary name,
// never seen half written under its own name.
#include "download/protocol/PartFile.h"
#include "download/window/Downloader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(PartFile, UnstuffingTurnsEveryCrLfTwoDotsIntoOneDot)
{
    const struct {
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {"220 ok\r\n..\r\n.\r\n", "220 ok\r\n.\r\n.\r\n"},
        {"220 ok\r\n...\r\n.\r\n", "220 ok\r\n..\r\n.\r\n"},
        {"220 ok\r\n..a\r\n..b\r\n..\r\n.\r\n", "220 ok\r\n.a\r\n.b\r\n.\r\n.\r\n"},
        {"220 ok\n..bare LF\r\n.\r\n", "220 ok\n..bare LF\r\n.\r\n"},
        {"220 ok\r\nx..y\r\n.\r\n", "220 ok\r\nx..y\r\n.\r\n"},
        {"", ""},
        {"\r\n..", "\r\n."},
        {"\r\n.", "\r\n."},
        {"\r\n....\r\n", "\r\n...\r\n"},
    };
    for (const auto& c : cases) {
        QByteArray text = c.in;
        PartFile::Unstuff(text);
        EXPECT_EQ(text, c.out) << c.in.toStdString();
    }
}

TEST(PartFile, UnstuffingALongArticleMatchesAPlainReplace)
{
    QByteArray text = "220 0 <id> article\r\n";
    for (int i = 0; i < 20000; ++i)
        text += (i % 7 == 0 ? "..line " : "line ") + QByteArray::number(i) + "\r\n";
    text += ".\r\n";
    QByteArray expected = text;
    expected.replace("\r\n..", "\r\n.");
    PartFile::Unstuff(text);
    EXPECT_EQ(text, expected);
}

TEST(PartFile, PartFilesAreNamedWithAtLeastFiveDigits)
{
    Part p;
    p.Filename = "x.r01";
    const std::pair<qint64, const char*> cases[] = {
        {42, "x.r01-p00042.txt"}, {7, "x.r01-p00007.txt"}, {123456, "x.r01-p123456.txt"}, {0, "x.r01-p00000.txt"}};
    for (const auto& [number, name] : cases) {
        p.Number = number;
        EXPECT_EQ(Downloader::PartFileName(p), name);
    }
}

TEST(PartFile, SavingWritesThroughTheTemporaryNameAndReplacesNothingHalfWay)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/Parts";  // made by the save
    const QByteArray article = "220 0 <a@b> article\r\nSubject: s\r\n\r\n=ybegin name=a\r\ndata\r\n.\r\n";

    PartFile::Result r = PartFile::Save(folder, "NZB-temp-part-3.txt", "a-p00001.txt", article);
    EXPECT_EQ(r.outcome, PartFile::Saved);
    EXPECT_EQ(r.size, article.size());
    EXPECT_FALSE(r.leftOverDeleted);
    EXPECT_EQ(readAll(folder + "/a-p00001.txt"), article);
    EXPECT_FALSE(QFileInfo::exists(folder + "/NZB-temp-part-3.txt"));

    // A left-over temporary file is deleted, never appended to; an older
    // part file of the same name is replaced.
    QFile left(folder + "/NZB-temp-part-3.txt");
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write("half an article from before");
    left.close();
    r = PartFile::Save(folder, "NZB-temp-part-3.txt", "a-p00001.txt", "new");
    EXPECT_EQ(r.outcome, PartFile::Saved);
    EXPECT_TRUE(r.leftOverDeleted);
    EXPECT_EQ(readAll(folder + "/a-p00001.txt"), "new");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"a-p00001.txt"});

    // Names a folder cannot hold save nothing anywhere.
    for (const char* bad : {"../escape-p00001.txt", "a/b-p00001.txt", "", "..", "."}) {
        r = PartFile::Save(folder, "NZB-temp-part-3.txt", QString::fromUtf8(bad), "x");
        EXPECT_EQ(r.outcome, PartFile::Failed) << bad;
    }
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/escape-p00001.txt"));
    EXPECT_EQ(PartFile::Save(QString(), "t.txt", "a.txt", "x").outcome, PartFile::Failed);

    // A temporary name taken by a folder cannot be written: nothing is
    // saved and the part file keeps what it had.
    ASSERT_TRUE(QDir(folder).mkdir("NZB-temp-part-4.txt"));
    r = PartFile::Save(folder, "NZB-temp-part-4.txt", "a-p00001.txt", "other");
    EXPECT_NE(r.outcome, PartFile::Saved);
    EXPECT_EQ(readAll(folder + "/a-p00001.txt"), "new");
}

// Which article a part file's head names, for the article "a1@x".
TEST(PartFile, AHeadNamesTheArticleByItsStatusLineOrItsMessageIdHeader)
{
    using H = PartFile::Holds;
    const QByteArray longHeader = "X-Long: " + QByteArray(PartFile::kHeadBytes, 'y') + "\r\n";
    const QByteArray cutAtTheBound = QByteArray(PartFile::kHeadBytes - 20, 'z').prepend("X: ") + "\r\nMessage-ID: <b2@x>";
    const struct {
        const char* label;
        QByteArray head;
        H verdict;
    } cases[] = {
        {"status line", "220 0 <a1@x> article\r\nSubject: s\r\n\r\nbody", H::ThisArticle},
        {"bare LF", "220 17 <a1@x>\nMessage-ID: <a1@x>\n\nbody", H::ThisArticle},
        {"header only", "Path: p\r\nMESSAGE-ID:\t<a1@x>\r\n\r\n", H::ThisArticle},
        {"folded header", "Path: p\r\nMessage-ID:\r\n <a1@x>\r\n\r\n", H::ThisArticle},
        // Unfolding takes out the line break and keeps the blank after it.
        {"folded inside the id", "Path: p\r\nMessage-ID: <a\r\n 1@x>\r\n\r\n", H::OtherArticle},
        {"either names it", "220 0 <zz@x> article\r\nMessage-ID: <a1@x>\r\n\r\n", H::ThisArticle},
        {"another article", "220 0 <b2@x> article\r\nMessage-ID: <b2@x>\r\n\r\n", H::OtherArticle},
        {"letter case counts", "220 0 <A1@x> article\r\n\r\n", H::OtherArticle},
        {"a body line is no header", "Path: p\r\n\r\nMessage-ID: <b2@x>\r\n", H::NoArticle},
        {"no status id", "220 article follows\r\nSubject: s\r\n\r\n", H::NoArticle},
        {"empty", "", H::NoArticle},
        {"yEnc only", "=ybegin line=128 size=3 name=a\r\nabc\r\n=yend\r\n", H::NoArticle},
        // A header past the head, or cut off by its end, is not read.
        {"past the head", "Path: p\r\n" + longHeader + "Message-ID: <b2@x>\r\n\r\n", H::NoArticle},
        {"cut at the bound", cutAtTheBound + "\r\n\r\n", H::NoArticle},
        // Server bytes are taken as they come: NUL is a byte like another.
        {"NUL in a header", QByteArrayLiteral("220 0 <a1@x> article\r\nX: \0\r\n\r\n"), H::ThisArticle},
        {"NUL in the id", QByteArrayLiteral("Message-ID: <a1@x\0>\r\n\r\n"), H::OtherArticle},
        {"NUL before the status", QByteArrayLiteral("\0" "220 0 <a1@x>\r\n\r\n"), H::NoArticle},
        {"no blank line", "220 0 <a1@x> article\r\nSubject: s", H::ThisArticle},
        {"last line without its break", "Path: p\r\nMessage-ID: <a1@x>", H::NoArticle},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PartFile::NamedIn(c.head).judge("a1@x"), c.verdict) << c.label;
    EXPECT_EQ(PartFile::NamedIn("Message-ID: <a\r\n 1@x>\r\n\r\n").header, "a 1@x");
    EXPECT_EQ(PartFile::NamedIn("Message-ID: <a\r\n\t1@x\r\n  >\r\n\r\n").header, "a\t1@x  ");
    // The part's message-id may carry its angle brackets.
    EXPECT_EQ(PartFile::NamedIn("220 0 <a1@x> article\r\n\r\n").judge("<a1@x>"), H::ThisArticle);

    // A file is judged by its head alone; one that is missing names nothing.
    QTemporaryDir dir;
    QFile f(dir.path() + "/a-p00001.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("220 0 <b2@x> article\r\n\r\n" + QByteArray(100000, 'd'));
    f.close();
    EXPECT_EQ(PartFile::JudgeFile(f.fileName(), "a1@x"), H::OtherArticle);
    EXPECT_EQ(PartFile::JudgeFile(f.fileName(), "b2@x"), H::ThisArticle);
    EXPECT_EQ(PartFile::JudgeFile(dir.path() + "/none.txt", "a1@x"), H::NoArticle);

    // A head longer than the first read is read on to its blank line, and
    // no further: a body line past it names nothing.
    const QByteArray filler = "X-Filler: " + QByteArray(3000, 'f') + "\r\n";
    const std::pair<QByteArray, H> files[] = {
        {"220 0 <b2@x> article\r\n" + filler + "Message-ID: <a1@x>\r\n\r\nbody", H::ThisArticle},
        {"220 0 <b2@x> article\r\n" + filler + "Message-ID: <a1@x>\r\n", H::ThisArticle},
        {"Path: p\r\n\r\n" + filler + "Message-ID: <a1@x>\r\n\r\n", H::NoArticle},
        {filler + "Message-ID:\r\n" + QByteArray(1024, ' ') + "<a1@x>\r\n\r\n", H::ThisArticle},
    };
    for (const auto& [text, verdict] : files) {
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        EXPECT_EQ(PartFile::JudgeFile(f.fileName(), "a1@x"), verdict) << text.left(40).constData();
    }
}
