/*
 * Table-driven tests fix the exact output of the string helpers in Code: file-name cleaning with
 * its UTF-8 byte cap, SQL string cleaning and bad-character lookup, case-insensitive reverse
 * search, XML reference removal, the ancillary-extension check and absolute path building. Most
 * tests run a list of input/output pairs through one helper and print the failing input alongside
 * the assertion.
 */
#include "core/Code.h"
#include "core/TextUtils.h"
#include "support/Recorders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using Pairs = std::vector<std::pair<QString, QString>>;

TEST(CleanFilename, RemovesUnsafeCharactersAndTrims)
{
    // The dot cases show ".." pairs are removed before ";" is dropped: "a...b" loses one pair and
    // keeps "a.b", "a....b" loses two, and in "a.;.b" the ".." that forms once ";" goes survives.
    // CR and NUL are removed while LF and TAB stay.
    const Pairs cases = {
        {"a:b/c", "abc"},
        {"x..y.avi", "xy.avi"},
        {" name.avi ", "name.avi"},
        {"a...b", "a.b"},
        {"a....b", "ab"},
        {"a.;.b", "a..b"},  // ".." goes before ";" does
        {"it's, \"<ok>\" |a\\b;", "its ok ab"},
        {QStringLiteral("cr\rlf\ntab\t.avi"), QStringLiteral("crlf\ntab\t.avi")},
        {QString::fromUtf16(u"nul\0.avi", 8), "nul.avi"},
        {"../../x.avi", "x.avi"},
        {"/", ""},
        {".", ""},
        {"...", ""},
        {".;.", ""},
        {" . ", ""},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Code::CleanFilename(in), out) << in.toStdString();
}

// Names are capped in UTF-8 bytes and cut only between characters.
TEST(CleanFilename, KeepsTheRightmostBytesOfWholeCharacters)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xAC");  // 4 bytes, 2 UTF-16 units
    // The cut drops characters from the front, so the rightmost whole characters survive. For
    // example, "x" plus 70 emoji loses the "x" and some emoji. The exact-limit case is 1 + 57*4 +
    // 2 = 231 bytes and is kept unchanged. In the last case, 240 spaces plus "z.avi" keeps its
    // rightmost bytes, and trimming then removes the remaining spaces.
    const struct {
        QString name;
        QString kept;
    } cases[] = {
        {QString(300, u'a') + ".avi", QString(Code::MaxFileNameBytes - 4, u'a') + ".avi"},
        {QString(300, u'é'), QString(Code::MaxFileNameBytes / 2, u'é')},
        {QString(300, u'€'), QString(Code::MaxFileNameBytes / 3, u'€')},   // 231 bytes
        {"x" + emoji.repeated(70), emoji.repeated(Code::MaxFileNameBytes / 4)},
        {"y" + emoji.repeated(57) + "ab", "y" + emoji.repeated(57) + "ab"},  // exactly at the limit
        {QString(240, u' ') + "z.avi", "z.avi"},                            // cut, then trimmed
    };
    // Besides the expected text, each result must fit the byte cap and survive a UTF-8 round trip
    // unchanged, which fails if a multi-byte character was split.
    for (const auto& c : cases) {
        const QString got = Code::CleanFilename(c.name);
        EXPECT_EQ(got, c.kept) << c.name.toStdString();
        const QByteArray utf8 = got.toUtf8();
        EXPECT_LE(utf8.size(), Code::MaxFileNameBytes);
        EXPECT_EQ(QString::fromUtf8(utf8), got);
    }
}

// The longest name, with the longest suffixes we add, is a legal file name.
TEST(CleanFilename, LongestNameWithSuffixesCanBeCreated)
{
    QTemporaryDir dir;
    // The cleaned name is already at the byte cap, and the two suffixes add 23 more bytes; opening
    // the file for writing in a temporary folder shows the file system accepts the full name.
    const QString name = Code::CleanFilename(QString(400, u'ö') + ".mkv") + ".QV-DUPE0000" + "-p00000.txt";
    QFile f(dir.path() + "/" + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << f.errorString().toStdString();
}

TEST(CleanSQLString, RemovesQuotesAndBarsThenLeadingSpaces)
{
    // Quotes, double quotes and bars go wherever they are, then only leading spaces are stripped.
    // In " ' x", dropping the quote leaves "  x", which trims to "x". Tabs and trailing spaces
    // stay.
    const Pairs cases = {
        {"  it's|ok", "itsok"},
        {"   ", ""},
        {" a b ", "a b "},
        {"\"'|", ""},
        {" ' x", "x"},
        {"\tx", "\tx"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Code::CleanSQLString(in), out) << in.toStdString();
}

TEST(BadSQLChar, ListOrderDecides)
{
    // The result follows the helper's own list, not the text: "a'b|c" yields "|" although "'"
    // comes first, so "|" ranks ahead of "'". No match gives an empty string.
    const Pairs cases = {
        {"My [server]", "["},
        {"ok name", ""},
        {"a'b|c", "|"},
        {"a]b\"c", "]"},
        {"it's", "'"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Code::BadSQLChar(in), out) << in.toStdString();
}

TEST(InstrRev, LastOccurrenceIgnoringCase)
{
    // Positions are 1-based and 0 means no match: "AB" last occurs in "xabyab" at 5. Overlapping
    // matches count ("aa" in "aaa" is 2), case folding covers "É", and an empty search text gives
    // 0.
    const struct {
        QString text, find;
        qint64 pos;
    } cases[] = {
        {"xabyab", "AB", 5}, {"abc", "q", 0},   {"aaa", "aa", 2},     {"", "a", 0},
        {"abc", "", 0},      {"ÉTÉ", "é", 3},   {"a.R01.r02", ".r", 6}, {"ab", "abc", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Code::InstrRev(c.text, c.find), c.pos) << c.text.toStdString() << " / " << c.find.toStdString();
}

TEST(RemoveXMLEscapeSequences, ResolvesTheFifteenReferencesInOrder)
{
    // "&amp;lt;" ending as "<" shows "&amp;" is resolved before "&lt;", so a doubly escaped
    // reference comes out fully resolved. "&AMP;" shows matching ignores case. References outside
    // the helper's set, and "&amp" without a semicolon, are left as they are.
    const Pairs cases = {
        {"salt &amp; pepper", "salt & pepper"},
        {"&AMP;", "&"},
        {"&#x3c;b&#x3E;", "<b>"},
        {"&amp;lt;", "<"},
        {"&amp;#34;", "\""},
        {"&apos;&quot;&#39;&#34;&#x27;&#x22;", "'\"'\"'\""},
        {"&#38;&#60;&#62;&#x26;", "&<>&"},
        {"&#65; &nbsp; &amp", "&#65; &nbsp; &amp"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Code::RemoveXMLEscapeSequences(in), out) << in.toStdString();
}

TEST(IsAncillary, LastFourCharacters)
{
    // The last four characters are compared without regard to case, so ".nfo" alone counts, while
    // "anfo" and "a.nfo.001" do not.
    for (const char* yes : {"Info.NFO", "set.nzb", "a.sfv", "x.Srr", ".nfo"})
        EXPECT_TRUE(Code::IsAncillary(QString::fromUtf8(yes))) << yes;
    for (const char* no : {"set.par2", "nzb", "", "a.nfo.001", "anfo"})
        EXPECT_FALSE(Code::IsAncillary(QString::fromUtf8(no))) << no;
}

TEST(GetFixedPath, AbsolutePathOfTheFile)
{
    // A relative name is joined to the current directory; an absolute path comes back unchanged
    // even with a colon or space in it.
    const QString cwd = QDir::currentPath();
    EXPECT_EQ(Code::GetFixedPath("set.par2"), cwd + "/set.par2");
    EXPECT_EQ(Code::GetFixedPath("/home/me/Downloads/set: one.par2"), "/home/me/Downloads/set: one.par2");
    EXPECT_EQ(Code::GetFixedPath2("/top.rar"), "/top.rar");
    EXPECT_EQ(Code::GetFixedPath2("/home/me/a b.rar"), Code::GetFixedPath("/home/me/a b.rar"));
}
