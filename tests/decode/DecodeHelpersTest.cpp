// The pieces of a decode on their own: the name search in an article, the
// UU and Base64 decoders, and the move that never replaces.

#include "DecodeFixtures.h"

#include "decode/BodyDecode.h"
#include "decode/FinishedFile.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

TEST(DecodeNames, ExtractFilenameFromBody)
{
    const QByteArray h = fx::headers("s");
    const std::vector<std::pair<QByteArray, QString>> cases{
        {h + "=ybegin line=128 size=10 name= my file.bin \r\ndata", "my file.bin"},
        // "=ybegin" without "name=": the UU rule finds the begin line.
        {h + "=ybegin line=128 size=10\r\nbegin 644 uu name.jpg\r\nM86%C\r\n", "uu name.jpg"},
        // A mode of 000 is no begin line; nor is "begin " inside a line.
        {h + "begin 000 zero.bin\r\nsay begin 644 inline.bin\r\n", ""},
        {h + "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"pic.png\"\r\n\r\nAAAA",
         "pic.png"},
        // An unquoted parameter keeps its whole value.
        {h + "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=plain.png\r\n\r\nAAAA",
         "plain.png"},
        // The only "filename=" stands before the encoding header.
        {h + "Content-Disposition: attachment; filename=\"early.png\"\r\nContent-Transfer-Encoding: base64\r\n\r\nAAAA",
         ""},
        // Names in UTF-8.
        {h + "=ybegin name=Gr\xc3\xbc\xc3\x9f" "e.txt\r\n", QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e.txt")},
        {"no header break at all, name=x", ""},
    };
    Decoder d;
    for (const auto& [body, name] : cases) {
        d.FileBody = body;
        EXPECT_EQ(d.ExtractFilenameFromBody(), name) << body.toStdString();
    }
}

// The name search in a part too large for the memory left: the failure is
// logged under the search's own place, the search gives no name, and the
// program goes on. In a child process, whose memory is capped.
TEST_F(DecodeTest, ANameSearchThatFailsSaysWhere)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer reserves more address space than a cap leaves";
#endif
    auto searchWithoutTheMemoryForIt = [] {
        Decoder d;
        d.FileBody = fx::headers("s") + "=ybegin line=128 size=10 name=" + QByteArray(64 << 20, 'n');
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(f);
        }
        struct rlimit saved;
        ::getrlimit(RLIMIT_AS, &saved);
        struct rlimit capped = saved;
        capped.rlim_cur = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (16 << 20);
        const bool cap = pages > 0 && ::setrlimit(RLIMIT_AS, &capped) == 0;
        const QString name = d.ExtractFilenameFromBody();
        ::setrlimit(RLIMIT_AS, &saved);
        const bool ok =
            cap && name.isEmpty() && debugLog().contains("Decoder.ExtractFilenameFromBody: Unknown error.");
        QDir(testHome()).removeRecursively();
        ::_exit(ok ? 0 : 3);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(searchWithoutTheMemoryForIt(), ::testing::ExitedWithCode(0), "");
}

TEST(DecodeBodies, UUAndBase64)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("in");
    const QString out = dir.filePath("out");
    auto run = [&](const QByteArray& text, bool uu) {
        QFile f(in);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        f.close();
        std::atomic<double> progress{0};
        const double n = uu ? decode::DecodeUUFile(in, out, &progress) : decode::DecodeBase64File(in, out, &progress);
        const QByteArray got = fx::readFile(out);
        EXPECT_EQ(n, double(got.size()));
        EXPECT_EQ(progress.load(), double(got.size()));
        return got;
    };
    const QByteArray data = fx::randomBytes(1000, 51);
    QByteArray uu;
    for (qsizetype i = 0; i < data.size(); i += 45)
        uu += fx::uuLine(data.mid(i, 45));
    // With its begin line; text around it is passed over.
    EXPECT_EQ(run("Subject: x\r\nbegin 644 a.bin\r\n" + uu + "`\r\nend\r\ntrailing words\r\n", true), data);
    // Without its begin line (the first article missing): only lines whose
    // length matches their count.
    EXPECT_EQ(run("Some header: value\r\nMlooks like data but is not\r\n" + uu, true), data);
    // Base64 with line breaks, padding and stray text.
    const QByteArray b64 = data.left(998).toBase64();
    EXPECT_EQ(run("--::--\r\n" + b64.left(100) + "\r\n" + b64.mid(100) + "\r\n.", false), data.left(998));
    EXPECT_EQ(decode::DecodeUUFile(dir.filePath("none"), out), -1);
    // At the quit nothing more is decoded; a text with nothing left to read
    // is done.
    Code::DecodersStopping = true;
    EXPECT_EQ(decode::DecodeUUFile(in, out), -1);
    EXPECT_EQ(decode::DecodeBase64File(in, out), -1);
    EXPECT_EQ(run("", true), "");
    Code::DecodersStopping = false;
}

// The text is read in blocks: wherever their edges fall (inside a line, a
// line break or a Base64 group), the result is the same.
TEST(DecodeBodies, TheEdgesOfTheBlocksReadChangeNothing)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("in");
    const QString out = dir.filePath("out");
    const QByteArray data = fx::randomBytes(450, 53);
    QByteArray uu;
    for (qsizetype i = 0; i < data.size(); i += 45)
        uu += fx::uuLine(data.mid(i, 45));
    const QByteArray first = data.left(45);
    // A line of `length` bytes, its line break counted, whose first 61
    // characters are a whole data line for `first`.
    auto longLine = [&](qsizetype length, const QByteArray& end) {
        const QByteArray line = fx::uuLine(first).chopped(2);
        return line + QByteArray(length - line.size() - end.size(), '`') + end;
    };
    const QByteArray b64 = data.toBase64();
    struct Case {
        const char* what;
        bool uu;
        QByteArray text;
        QByteArray decoded;
    };
    const std::vector<Case> cases{
        {"UU, line breaks of every kind, the last line without one", true,
         "begin 644 a\n" + uu.left(63).chopped(2) + "\r\r\n" + uu.mid(63, 63).chopped(2) + "\n" + uu.mid(126).chopped(2),
         data},
        {"UU, text after the end line", true, "begin 644 a\r\n" + uu + " END \r\n" + uu, data},
        {"UU, the longest line taken and a longer one passed over", true,
         "begin 644 a\r\n" + longLine(65535, "\n") + longLine(65536, "\n") + longLine(65536, "\r\n")
             + longLine(2 * 65536 + 1, "\n") + uu,
         first + data},
        {"UU, a last line of the longest length without its line break", true,
         "begin 644 a\r\n" + uu + longLine(65535, ""), data + first},
        {"UU, a last line longer than that", true, "begin 644 a\r\n" + uu + longLine(65536, ""), data},
        {"Base64, groups cut by line breaks and stray bytes", false,
         b64.left(5) + "\r\n" + b64.mid(5, 70) + "\x01\xff" + b64.mid(75), data},
        {"Base64, padding ends a group", false, "QQ==" + b64, "A" + data},
    };
    for (const Case& c : cases) {
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.text);
        f.close();
        for (const qint64 block : {qint64(1), qint64(2), qint64(3), qint64(61), qint64(4096), qint64(256 * 1024)}) {
            const double n = c.uu ? decode::detail::DecodeUUFileInBlocks(in, out, nullptr, block)
                                  : decode::detail::DecodeBase64FileInBlocks(in, out, nullptr, block);
            EXPECT_EQ(n, double(c.decoded.size())) << c.what << ", blocks of " << block;
            EXPECT_EQ(fx::readFile(out), c.decoded) << c.what << ", blocks of " << block;
        }
    }
}

TEST(DecodeMoves, NeverReplaceAndCopyThroughATemporaryName)
{
    QTemporaryDir dir;
    auto write = [](const QString& path, const QByteArray& b) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(b);
    };
    const QString a = dir.filePath("a");
    const QString b = dir.filePath("b");
    write(a, "new");
    write(b, "old");
    EXPECT_EQ(decode::MoveNoReplace(a, b), decode::MoveResult::TargetExists);
    EXPECT_EQ(fx::readFile(b), "old");
    EXPECT_EQ(fx::readFile(a), "new");

    const QString c = dir.filePath("c");
    EXPECT_EQ(decode::MoveNoReplace(a, c), decode::MoveResult::Moved);
    EXPECT_EQ(fx::readFile(c), "new");
    EXPECT_FALSE(QFile::exists(a));

    // The road taken across file systems: a complete copy under a hidden
    // name, then the rename; the source goes last.
    const QByteArray big = fx::randomBytes(3 << 20, 52);
    write(a, big);
    EXPECT_EQ(decode::detail::CopyThenRename(a, dir.filePath("d")), decode::MoveResult::Moved);
    EXPECT_EQ(fx::readFile(dir.filePath("d")), big);
    EXPECT_FALSE(QFile::exists(a));
    write(a, "again");
    EXPECT_EQ(decode::detail::CopyThenRename(a, dir.filePath("d")), decode::MoveResult::TargetExists);
    EXPECT_EQ(decode::detail::CopyThenRename(dir.filePath("none"), dir.filePath("e")), decode::MoveResult::Failed);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"a", "b", "c", "d"}));

    for (const char* bad : {"", ".", "..", "a/b", "../x"})
        EXPECT_FALSE(decode::IsPlainName(bad)) << bad;
    EXPECT_FALSE(decode::IsPlainName(QString("a") + QChar(0)));
    EXPECT_TRUE(decode::IsPlainName("it's ok.bin"));
}
