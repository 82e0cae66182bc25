// The check's text rules: part-list entries, part-file names, the share
// in the status line, and the reading of replies.
#include "check/CheckText.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

using CheckText::ReplyReader;

TEST(CheckText, EntriesAreCutAtTheirFirstTwoDashes)
{
    struct Case {
        const char* entry;
        bool parsed;
        qint64 number;
        double bytes;
        const char* id;
    };
    const Case cases[] = {
        {"12-512-abc-def-ghi@example.com", true, 12, 512, "abc-def-ghi@example.com"},
        {"1-384000-part1of9.x@news", true, 1, 384000, "part1of9.x@news"},
        {"123456-10-id@x", true, 123456, 10, "id@x"},
        {"3.7-12.5-id@x", true, 3, 12.5, "id@x"},  // the fraction of the number is dropped
        {"-7-id@x", true, 0, 7, "id@x"},            // empty number counts as 0
        {"x-y-id@x", true, 0, 0, "id@x"},
        {"", false, 0, 0, ""},
        {"12-512", false, 0, 0, ""},
        {"12-512-", false, 0, 0, ""},          // no message-id to ask for
        {"12-512-a>\r\nQUIT", false, 0, 0, ""},  // would be a second command
        {"12-512-a\nb", false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        const std::optional<CheckText::Entry> e = CheckText::ParseEntry(QString::fromLatin1(c.entry));
        ASSERT_EQ(e.has_value(), c.parsed) << c.entry;
        if (!e)
            continue;
        EXPECT_EQ(e->number, c.number) << c.entry;
        EXPECT_DOUBLE_EQ(e->bytes, c.bytes) << c.entry;
        EXPECT_EQ(e->messageID, QString::fromLatin1(c.id)) << c.entry;
    }
}

TEST(CheckText, PartFileNamesCarryAtLeastFiveDigits)
{
    EXPECT_EQ(CheckText::PartFileName("f.rar", 12), "f.rar-p00012.txt");
    EXPECT_EQ(CheckText::PartFileName("f.rar", 0), "f.rar-p00000.txt");
    EXPECT_EQ(CheckText::PartFileName("f.rar", 123456), "f.rar-p123456.txt");
    EXPECT_EQ(CheckText::PartFileName("f.rar", -3), "f.rar-p-00003.txt");
}

TEST(CheckText, SharesShowOneDecimalWithoutALeadingZero)
{
    struct Case {
        double share;
        const char* text;
    };
    const Case cases[] = {
        {1.0 / 10000 * 100, ".0"}, {1.0 / 200 * 100, ".5"}, {4.0 / 4 * 100, "100.0"}, {25, "25.0"},
        {0, ".0"},                 {12.5, "12.5"},          {99.99, "100.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckText::Percent(c.share), QString::fromLatin1(c.text)) << c.share;
}

namespace {

// Everything the reader hands out for the pieces fed in order; a piece
// "|skip" asks for the block after the previous status line to be skipped.
QStringList readAll(ReplyReader& r, const std::vector<QByteArray>& pieces)
{
    QStringList lines;
    for (const QByteArray& p : pieces) {
        if (p == "|skip") {
            r.skipBlock();
            continue;
        }
        r.feed(p);
        while (std::optional<QByteArray> line = r.next())
            lines << QString::fromLatin1(*line);
    }
    return lines;
}

}  // namespace

TEST(CheckText, RepliesAreJudgedOnlyWhenTheirStatusLineIsWhole)
{
    ReplyReader r;
    EXPECT_EQ(readAll(r, {"38", "1 Password required\r", "\n"}), QStringList{"381 Password required"});
    EXPECT_EQ(readAll(r, {"200 a\r\n281 b\r\n"}), (QStringList{"200 a", "281 b"}));
    EXPECT_EQ(readAll(r, {"430 no\n"}), QStringList{"430 no"});
    EXPECT_EQ(r.held(), 0);
}

TEST(CheckText, TheLinesOfAHeadAreSkippedUpToTheirDotLine)
{
    ReplyReader r;
    // The status line, then the head split anywhere, with a dot-stuffed
    // line that is no end, then the next reply.
    QStringList lines = readAll(r, {"221 0 <a@b> head\r\n"});
    EXPECT_EQ(lines, QStringList{"221 0 <a@b> head"});
    lines = readAll(r, {"|skip", "From: x\r\n..not the end\r\n.", "\r", "\n430 No such article\r\n"});
    EXPECT_EQ(lines, QStringList{"430 No such article"});
    EXPECT_FALSE(r.skipping());

    // An empty head ends at once.
    ReplyReader s;
    readAll(s, {"221 x\r\n"});
    EXPECT_EQ(readAll(s, {"|skip", ".\r\n221 y\r\n"}), QStringList{"221 y"});

    // Unread bytes go, except those of a block still being skipped.
    ReplyReader t;
    t.feed("200 hi\r\njunk");
    ASSERT_TRUE(t.next());
    t.dropUnread();
    EXPECT_EQ(t.held(), 0);
    t.feed("221 h\r\nX: 1\r\n");
    ASSERT_TRUE(t.next());
    t.skipBlock();
    t.dropUnread();
    EXPECT_EQ(readAll(t, {".\r\n430 gone\r\n"}), QStringList{"430 gone"});
}

TEST(CheckText, RepliesThatNeverEndHoldNoMemory)
{
    const QByteArray chunk(64 * 1024, 'x');

    // A status line without an end: its start is judged once, the rest dropped.
    ReplyReader line;
    QStringList lines;
    for (int n = 0; n < 64; ++n) {
        line.feed(chunk);
        while (std::optional<QByteArray> l = line.next())
            lines << QString::fromLatin1(*l);
        EXPECT_LE(line.held(), ReplyReader::MaxStatusLine);
    }
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.front().size(), ReplyReader::MaxStatusLine);
    line.feed("still the same line\r\n200 next\r\n");
    EXPECT_EQ(line.next(), QByteArray("200 next"));

    // A head without its dot line.
    ReplyReader block;
    block.feed("221 h\r\n");
    ASSERT_TRUE(block.next());
    block.skipBlock();
    for (int n = 0; n < 64; ++n) {
        block.feed("Header: " + chunk + "\r\n");
        EXPECT_FALSE(block.next());
        EXPECT_EQ(block.held(), 0);
    }
}
