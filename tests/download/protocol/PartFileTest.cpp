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
