/*
 * Tests Code::ScanForBinaryPost, which reads a post subject into a file name, extension, part
 * number and part total, and the helpers CheckMP, CheckRAR and CheckNoExtension. The fixture
 * builds the seeded database and loads its file types before each test; the no-types test clears
 * Code::Types under its lock, so only the digit fallback can find names.
 */
#include "SeededDatabase.h"

#include "core/Code.h"
#include "core/FileTypes.h"
#include "core/SubjectParser.h"
#include "core/TextUtils.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct Case {
    const char* subject;
    const char* name;
    const char* ext;
    qint64 number;
    qint64 total;
};

void expectCases(const Case* begin, const Case* end)
{
    for (const Case* c = begin; c != end; ++c) {
        const QString subject = QString::fromUtf8(c->subject);
        SCOPED_TRACE(subject.toStdString());
        // "previous" and -1 show whether each output is written: a subject with no file must still
        // set them to "", "", 0 and 0.
        QString name = QStringLiteral("previous"), ext = QStringLiteral("previous");
        qint64 number = -1, total = -1;
        Code::ScanForBinaryPost(subject, name, ext, number, total);
        EXPECT_EQ(name, QString::fromUtf8(c->name));
        EXPECT_EQ(ext, QString::fromUtf8(c->ext));
        EXPECT_EQ(number, c->number);
        EXPECT_EQ(total, c->total);
    }
}

class SubjectParser : public ::testing::Test {
protected:
    void SetUp() override
    {
        makeSeededDatabase();
        Code::LoadTypes();
    }
};

}  // namespace

// Subjects in the shapes posters use, against the seeded file types.
TEST_F(SubjectParser, SeededTypes)
{
    // Extensions come back lowercase, RAR volumes like ".r01" with their dot; no counter gives
    // 1/1, (3/0) gives 1/1, (0/12) gives 0/0, (12/34/56) reads 12/34, and a bracketed counter
    // loses to a parenthesised one.
    static const Case cases[] = {
        {R"([1/8] - "holiday.part1.rar" yEnc (1/100))", "holiday.part1.rar", "rar", 1, 100},
        {"Trip Photos - beach day.jpg (2/5)", "beach day.jpg", "jpg", 2, 5},
        {"Album - 01 - Intro.mp3 (1/12)", "01 - Intro.mp3", "mp3", 1, 12},
        {"Album - 01 - My Song.mp3 (1/12)", "My Song.mp3", "mp3", 1, 12},
        {"The Movie.AVI (1/2)", "Movie.AVI", "avi", 1, 2},
        {"a b c.avi (1/2)", "b c.avi", "avi", 1, 2},
        {"Trip - a.jpg (1/2)", "- a.jpg", "jpg", 1, 2},
        {"Show - a b.part01.rar (1/3)", "a b.part01.rar", "rar", 1, 3},
        {"Show - a b.vol00+01.par2 (1/3)", "b.vol00+01.par2", "par2", 1, 3},
        {"my.photos.r01 (1/3)", "my.photos.r01", ".r01", 1, 3},
        {"cd.R05 (1/3)", "cd.R05", ".r05", 1, 3},
        {"report.pdf.001 (1/3)", "report.pdf.001", "pdf", 1, 3},
        {"report.pdf.001", "report.pdf.001", "pdf", 1, 1},
        {"report.pdf.x (1/3)", "report.pdf", "pdf", 1, 3},
        {"clip.avi.mkv (1/2)", "clip.avi", "avi", 1, 2},
        {"song.mp3_320 (1/9)", "song.mp3", "mp3", 1, 9},
        {R"("backup.001" yEnc (1/4))", "backup.001", "", 1, 4},
        {"backup.7z", "backup.7z", "", 1, 1},
        {"backup.7z yEnc (1/3)", "", "", 0, 0},
        {"tape.5", "", "", 0, 0},
        {"clip.avix (1/9)", "", "", 0, 0},
        {"a.avi b.avix (1/2)", "", "", 0, 0},
        {"it's.avi (1/2)", "its.avi", "avi", 1, 2},
        {"notes.nfo (0/12)", "notes.nfo", "nfo", 0, 0},
        {"x.avi (ab/12)", "x.avi", "avi", 1, 12},
        {"x.avi (3/0)", "x.avi", "avi", 1, 1},
        {"x.avi (1.5/3)", "x.avi", "avi", 1, 3},
        {"x.avi (12/34/56)", "x.avi", "avi", 12, 34},
        {"x.avi [4/9] (7/8)", "x.avi", "avi", 7, 8},
        {"x.avi (1 of 2)", "x.avi", "avi", 1, 1},
        {R"("my holiday.rar.001" yEnc (1/3))", "holiday.rar.001", "rar", 1, 3},
    };
    expectCases(std::begin(cases), std::end(cases));
}

// Counters and names from strangers: nothing overflows, nothing names a
// path outside the folder.
TEST_F(SubjectParser, HostileSubjects)
{
    // An overflowing part number clamps to the largest qint64; separators, a colon and the "../"
    // steps are removed from names, so "a/b\c:d.avi" becomes "abcd.avi".
    static const Case cases[] = {
        {"x.avi (99999999999999999999999/3)", "x.avi", "avi", std::numeric_limits<qint64>::max(), 3},
        {"x.avi (000/5)", "x.avi", "avi", 0, 0},
        {"x.avi (/5)", "x.avi", "avi", 0, 0},
        {"x.avi (2/", "x.avi", "avi", 1, 1},
        {"x.avi [2/7]", "x.avi", "avi", 2, 7},
        {R"("../../etc/cron.d/evil.avi" yEnc (1/1))", "etccron.devil.avi", "avi", 1, 1},
        {R"("a/b\c:d.avi" (1/2))", "abcd.avi", "avi", 1, 2},
        {"", "", "", 0, 0},
        {".avi", ".avi", "avi", 1, 1},
        {"Übergröße Fête.MKV (3/4)", "Fête.MKV", "mkv", 3, 4},
    };
    expectCases(std::begin(cases), std::end(cases));
}

TEST_F(SubjectParser, LongNameKeepsItsEndWithinTheByteLimit)
{
    // 300 characters exceed the byte limit: the name is cut from the front to exactly
    // MaxFileNameBytes UTF-8 bytes, keeping its end and extension.
    const QString stem = QString(300, QLatin1Char('n'));
    QString name, ext;
    qint64 number = 0, total = 0;
    Code::ScanForBinaryPost(QStringLiteral("\"") + stem + QStringLiteral(".avi\" yEnc (1/2)"), name, ext, number,
                            total);
    EXPECT_EQ(name.toUtf8().size(), Code::MaxFileNameBytes);
    EXPECT_TRUE(name.endsWith(QLatin1String("nnn.avi")));
    EXPECT_EQ(ext, "avi");
}

// With no file types at all only the digit fallback finds names.
TEST(SubjectParserNoTypes, FallsBackToDigitNames)
{
    // Type loading switched off, together with the cleared list, runs the parser with no types at
    // all.
    Code::NeedToLoadTypes = false;
    {
        std::lock_guard<std::mutex> lock(Code::TypesLock);
        Code::Types.clear();
    }
    // A digit name may end in one letter after the digits ("set.1a") but not two, and ".avi" is
    // not found without types.
    static const Case cases[] = {
        {R"("backup.001" yEnc (1/4))", "backup.001", "", 1, 4},
        {"movie.avi (1/2)", "", "", 0, 0},
        {"set.7 - x", "set.7", "", 1, 1},
        {"set.12: x (5/6)", "set.12", "", 5, 6},
        {"set.1a", "set.1a", "", 1, 1},
        {"set.1ab (1/2)", "", "", 0, 0},
    };
    expectCases(std::begin(cases), std::end(cases));
}

TEST(SubjectParserHelpers, CheckMP)
{
    // CheckMP counts the dot and the digits right after it: ".001" gives 4, ".7z" gives 2,
    // stopping at the first other character; no digit gives 0.
    EXPECT_EQ(Code::CheckMP(u".001"), 4);
    EXPECT_EQ(Code::CheckMP(u".001 yEnc"), 4);
    EXPECT_EQ(Code::CheckMP(u".7z"), 2);
    EXPECT_EQ(Code::CheckMP(u"."), 0);
    EXPECT_EQ(Code::CheckMP(u".x01"), 0);
}

TEST(SubjectParserHelpers, CheckRARAndCheckNoExtension)
{
    qint64 start = -1, end = -1;
    Code::CheckRAR(u"a.r01.x (1/2)", u"r**", start, end);
    // In "a.r01.x" the "r" is at index 2 and the digits end at index 5.
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 5);
    // Only the last ".r" counts, even when an earlier one has digits.
    Code::CheckRAR(u"a.r01.rx", u"R**", start, end);
    EXPECT_EQ(start, 0);

    Code::CheckNoExtension(u"a.5b", start, end);  // one character after the digit
    // "a.5b" gives start 2 at the digit and end 4, the end of the text; two trailing letters give
    // 0 and 0.
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 4);
    Code::CheckNoExtension(u"a.5bc", start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
}
