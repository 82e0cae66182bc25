/*
 * Tests Code::ExtractFilesFromPAR2, which scans a PAR2 file and appends to two lists one name and
 * one MD5-16K value for each valid File Description packet it finds. A small writer (le64,
 * packetType, packet, fileDesc) builds packets with correct lengths and MD5s, so the reader gets
 * well-formed input that single tests then damage. The fixture writes the bytes into a temporary
 * folder and turns on debug mode there, so a test can read the debug log to see whether an error
 * was reported. The tests cover packet order, name cleaning, refused names, damaged packets,
 * packets split across read blocks, fuzzed input, and, when the par2 tool is installed, the files
 * it makes.
 */
#include "core/Code.h"
#include "core/DebugLog.h"
#include "core/Digests.h"
#include "core/Par2Reader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// A small writer of PAR2 packets, enough to give the reader real input.
QByteArray le64(quint64 v)
{
    // Writes the value little-endian, lowest byte first, as PAR2 stores every integer: 0x0102
    // becomes bytes 02 01 followed by six zeros.
    QByteArray b(8, '\0');
    for (int i = 0; i < 8; ++i)
        b[i] = char((v >> (8 * i)) & 0xff);
    return b;
}

// Every packet carries this same set ID, and it starts the hashed range, so the packet MD5 covers
// it.
const QByteArray kSetId = QByteArray::fromHex("00112233445566778899aabbccddeeff");

QByteArray packetType(const char* tail)
{
    // A type field is 16 bytes: the fixed 8-byte prefix, then the tail padded with zeros to 8
    // bytes; "FileDesc" fills the tail exactly.
    QByteArray t("PAR 2.0\0", 8);
    QByteArray second(tail);
    second.resize(8, '\0');
    return t + second;
}

QByteArray packet(const QByteArray& type16, const QByteArray& body)
{
    // The packet MD5 covers set ID, type and body, so changing any of those bytes afterwards makes
    // the stored hash wrong.
    const QByteArray hashed = kSetId + type16 + body;
    // Header: 8-byte magic, 8-byte length, 16-byte MD5, then the hashed bytes; the length counts
    // the whole packet, e.g. "a.txt" gives a 64-byte body, 96 hashed bytes and length 32 + 96 =
    // 128.
    return QByteArray("PAR2\0PKT", 8) + le64(quint64(32 + hashed.size())) +
           QCryptographicHash::hash(hashed, QCryptographicHash::Md5) + hashed;
}

QByteArray padded(QByteArray name)
{
    // PAR2 stores names padded with zeros to a multiple of 4: "a.txt" (5 bytes) gets three zeros,
    // "abcd.txt" none.
    while (name.size() % 4)
        name.append('\0');
    return name;
}

QByteArray md5(const QByteArray& b) { return QCryptographicHash::hash(b, QCryptographicHash::Md5); }

// A File Description packet for a file of the given content and name.
QByteArray fileDesc(const QByteArray& name, const QByteArray& content)
{
    // Body order: a file ID (here the MD5 of "id" plus the name, only so it differs per name), MD5
    // of all content, MD5 of its first 16384 bytes, size, padded name; the fixed part is 56 bytes.
    const QByteArray body = md5("id" + name) + md5(content) + md5(content.left(16384)) +
                            le64(quint64(content.size())) + padded(name);
    return packet(packetType("FileDesc"), body);
}

QByteArray mainPacket(const QByteArray& extra = QByteArray())
{
    // The body holds a slice size of 16384 and a file count of zero; extra lets a test hide a
    // whole packet inside this body.
    return packet(packetType("Main"), le64(16384) + le64(0) + extra);
}

QByteArray creatorPacket() { return packet(packetType("Creator"), padded("maker 1.0")); }

// Expected value: hex of the MD5 of the first 16384 bytes, a dash, then the full size, so a
// 20000-byte file ends in "-20000" while its hash covers only 16384 bytes.
QString valueOf(const QByteArray& content)
{
    return Code::Str2Hex(md5(content.left(16384))) + "-" + QString::number(content.size());
}

QT_BEGIN_NAMESPACE
// Lists print as text in failure messages.
inline void PrintTo(const QStringList& list, std::ostream* os) { *os << list.join(" | ").toStdString(); }
QT_END_NAMESPACE

struct Entries {
    QStringList names;
    QStringList values;
};

class Par2Reader : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetUp points the application data folder at the fresh temporary folder before starting
        // debug mode, so that is where debugLog finds the log.
        ASSERT_TRUE(dir.isValid());
        Code::AppDataFolder = dir.path();
        Code::DebugOn = true;
        Code::StartDebugMode();
    }
    void TearDown() override { Code::DebugOn = false; }

    // Replaces any file of the same name, so repeated reads in one test reuse one path.
    QString write(const QByteArray& bytes, const QString& name = QStringLiteral("set.par2"))
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(f.write(bytes), bytes.size());
        return path;
    }

    Entries read(const QByteArray& bytes)
    {
        // Starts from empty lists, so the result holds only what this input produced.
        Entries e;
        Code::ExtractFilesFromPAR2(write(bytes), e.names, e.values);
        EXPECT_EQ(e.names.size(), e.values.size());
        return e;
    }

    QString debugLog()
    {
        QFile f(dir.filePath("Quorvane-Debug.txt"));
        // Gives an empty string when there is no log, so a contains() check on it fails.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir dir;
};

// What must hold for whatever input: entries in step, each name usable as a
// plain file name, each value in the MD5-16K form.
void expectSane(const Entries& e, qint64 inputSize)
{
    // 32 uppercase hex digits, a dash, a decimal size.
    static const QRegularExpression valueForm(QStringLiteral("^[0-9A-F]{32}-[0-9]+$"));
    ASSERT_EQ(e.names.size(), e.values.size());
    // A File Description packet needs at least 120 bytes (64-byte header plus 56 fixed body
    // bytes), so a 3000-byte input can give at most 25 entries.
    EXPECT_LE(e.names.size(), inputSize / 120);
    for (const QString& n : e.names) {
        EXPECT_FALSE(n.isEmpty());
        // Together these ask for a plain file name: no separator, no zero byte, not "..", nothing
        // to trim.
        EXPECT_FALSE(n.contains('/')) << n.toStdString();
        EXPECT_FALSE(n.contains(QChar(0)));
        EXPECT_NE(n, "..");
        EXPECT_EQ(n, n.trimmed());
    }
    for (const QString& v : e.values)
        EXPECT_TRUE(valueForm.match(v).hasMatch()) << v.toStdString();
}

}  // namespace

TEST_F(Par2Reader, IndexOfThreeFilesListsThemInPacketOrder)
{
    const QByteArray a(1234, 'a'), b(20000, 'b'), c("c");
    // Creator packets between the descriptions are passed over; b is larger than 16384 bytes, so
    // its value hashes only its first 16 KB but keeps the size 20000.
    const Entries e = read(mainPacket() + fileDesc("alpha.rar", a) + creatorPacket() +
                           fileDesc("beta.r00", b) + fileDesc("gamma.nfo", c) + creatorPacket());
    EXPECT_EQ(e.names, QStringList({"alpha.rar", "beta.r00", "gamma.nfo"}));
    EXPECT_EQ(e.values, QStringList({valueOf(a), valueOf(b), valueOf(c)}));
    EXPECT_TRUE(e.values[0].endsWith("-1234"));
    EXPECT_FALSE(debugLog().contains("Unknown error."));
}

TEST_F(Par2Reader, ValueEqualsTheDigestOfTheDownloadedFile)
{
    // Bytes of i * 7 cut to char make the content vary, so a wrong hash range would show.
    QByteArray content(1234, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 7);
    const QString file = write(content, "download.bin");
    const Entries e = read(fileDesc("movie.mkv", content));
    ASSERT_EQ(e.values.size(), 1);
    // The value read from the PAR2 must equal what the application's own digest gives for the real
    // file, so downloaded files can be matched to entries.
    EXPECT_EQ(e.values[0], Code::CalcMD5hash16(file) + "-" + QString::number(QFileInfo(file).size()));
}

TEST_F(Par2Reader, NamesArePaddingFreeAndTrimmed)
{
    // stored is the raw name before padding; name is the expected result: padding and surrounding
    // whitespace gone, UTF-8 decoded when valid, otherwise each byte as Latin-1, inner zero bytes
    // dropped.
    struct Case {
        QByteArray stored;
        QString name;
    } cases[] = {
        {"abcd.txt", "abcd.txt"},      // no padding needed
        {"a.txt", "a.txt"},            // three padding bytes
        {"  spaced name.mkv \t", "spaced name.mkv"},
        {"caf\xc3\xa9.avi", QString::fromUtf8("caf\xc3\xa9.avi")},  // UTF-8
        {"caf\xe9.avi", QString::fromLatin1("caf\xe9.avi")},        // not UTF-8: byte by byte
        {QByteArray("a\0b.txt", 7), "ab.txt"},                      // zero bytes never reach a name
    };
    for (const Case& c : cases) {
        const Entries e = read(fileDesc(c.stored, "x"));
        EXPECT_EQ(e.names, QStringList{c.name}) << c.stored.toStdString();
    }
}

TEST_F(Par2Reader, NamesThatAreNoPlainFileNameGiveNoEntry)
{
    const QByteArray refused[] = {"../../etc/passwd", "sub/file.rar", "/abs.rar", "..", ".",
                                  "   ", QByteArray(8, '\0'), QByteArray()};
    for (const QByteArray& name : refused) {
        // The refused name sits between two good packets to show that only its own entry drops and
        // the values stay paired with the remaining names.
        const Entries e = read(fileDesc("before.rar", "1") + fileDesc(name, "2") + fileDesc("after.rar", "3"));
        EXPECT_EQ(e.names, QStringList({"before.rar", "after.rar"})) << name.toStdString();
        EXPECT_EQ(e.values, QStringList({valueOf("1"), valueOf("3")}));
    }
}

TEST_F(Par2Reader, RepeatedPacketGivesTheFileTwiceAndListsAreAppendedTo)
{
    const QByteArray desc = fileDesc("twice.rar", "t");
    Entries e;
    e.names << "old";
    e.values << "OLD-1";
    // The lists are pre-filled: the reader appends and never clears, and the same packet seen
    // twice gives two entries.
    Code::ExtractFilesFromPAR2(write(desc + mainPacket() + desc), e.names, e.values);
    EXPECT_EQ(e.names, QStringList({"old", "twice.rar", "twice.rar"}));
    EXPECT_EQ(e.values, QStringList({"OLD-1", valueOf("t"), valueOf("t")}));
}

TEST_F(Par2Reader, BodiesOfOtherPacketsAreScanned)
{
    // The inner description lies inside the Main packet's body and is found first, since it starts
    // earlier in the file.
    const Entries e = read(mainPacket(fileDesc("inner.rar", "i")) + fileDesc("outer.rar", "o"));
    EXPECT_EQ(e.names, QStringList({"inner.rar", "outer.rar"}));
}

TEST_F(Par2Reader, NoPar2DataGivesNothingQuietly)
{
    EXPECT_TRUE(read(QByteArray()).names.isEmpty());
    EXPECT_TRUE(read("just some text, PAR2 but no packet").names.isEmpty());
    // A magic cut one byte short, plain text containing "PAR2", and an empty file all give no
    // entry.
    EXPECT_TRUE(read(QByteArray("PAR2\0PK", 7)).names.isEmpty());
    EXPECT_FALSE(debugLog().contains("Unknown error."));
}

TEST_F(Par2Reader, MissingFileIsLoggedAndKeepsTheLists)
{
    Entries e;
    e.names << "kept";
    e.values << "KEPT-1";
    Code::ExtractFilesFromPAR2(dir.filePath("absent.par2"), e.names, e.values);
    // A missing path and a folder each log one error line, which the count of 2 checks, and leave
    // the pre-filled lists as they were.
    Code::ExtractFilesFromPAR2(dir.path(), e.names, e.values);  // a folder
    EXPECT_EQ(e.names, QStringList{"kept"});
    EXPECT_EQ(e.values, QStringList{"KEPT-1"});
    EXPECT_EQ(debugLog().count("Code.ExtractFilesFromPAR2: Unknown error."), 2);
}

// A damaged packet gives no entry and never hides the good packet behind it:
// the reader goes on scanning right after the damaged packet's magic.
TEST_F(Par2Reader, DamagedPacketsAreSkippedAndTheNextOneIsFound)
{
    const QByteArray good = fileDesc("good.rar", "g");
    const QByteArray victim = fileDesc("victim.rar", "v");
    // Overwrites only the length field at bytes 8 to 15 and keeps the stored MD5, so each such
    // packet is damaged by its length alone.
    auto withLength = [&](quint64 length) {
        QByteArray p = victim;
        p.replace(8, 8, le64(length));
        return p;
    };
    // Lengths: 60 is below the 64-byte header, 116 below the 120-byte minimum, size + 1 not a
    // multiple of 4, ~0 - 3 wraps when added to a position, 1 << 63 is negative as a signed value;
    // the cuts end in the header, in the fixed fields and in the name.
    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"length 0", withLength(0)},
        {"length 8", withLength(8)},
        {"shorter than a header", withLength(60)},
        {"header only", withLength(64)},
        {"too short for the fixed fields", withLength(116)},
        {"not a multiple of 4", withLength(quint64(victim.size()) + 1)},
        {"past the end of the file", withLength(1u << 20)},
        {"sum wraps", withLength(~quint64(0) - 3)},
        {"huge", withLength(quint64(1) << 63)},
        {"cut inside the header", victim.left(40)},
        {"cut before the 16 KB hash", victim.left(100)},
        {"cut inside the name", victim.left(victim.size() - 6)},
        {"absurd name length", fileDesc(QByteArray(70000, 'n'), "n")},
        {"name changed after hashing", QByteArray(victim).replace("victim", "wictim")},
    };
    for (const Case& c : cases) {
        // The good packet right after each damaged one must still be found, and the damaged one
        // alone must give nothing.
        const Entries e = read(c.bytes + good);
        EXPECT_EQ(e.names, QStringList{"good.rar"}) << c.what;
        EXPECT_EQ(e.values, QStringList{valueOf("g")}) << c.what;
        EXPECT_TRUE(read(c.bytes).names.isEmpty()) << c.what;
    }
    EXPECT_FALSE(debugLog().contains("Unknown error."));
}

TEST_F(Par2Reader, PacketsAcrossReadBlocksAreFound)
{
    // Par2ScanBlock is the reader's block size; the starts put the block end inside the body or
    // the header, or anywhere in the 8-byte magic, e.g. block - 3 leaves 3 magic bytes in one
    // block and 5 in the next.
    const qint64 block = Code::Par2ScanBlock;
    QList<qint64> starts = {block - 200, block - 64, block - 40};  // body or header cut by the block end
    for (qint64 at = block - 9; at <= block + 1; ++at)               // the magic itself cut
        starts << at;
    for (const qint64 at : starts) {
        const QByteArray filler(at, 'f');
        // A short gap keeps the second packet near the edge without touching the first.
        const Entries e = read(filler + fileDesc("edge.rar", "e") + filler.left(10) + fileDesc("tail.rar", "t"));
        EXPECT_EQ(e.names, QStringList({"edge.rar", "tail.rar"})) << at;
    }
}

// The reader must end, and stay in bounds, on any input: truncations of a
// valid set at every length, random mutations of it, and random bytes
// sprinkled with magics and odd lengths.
TEST_F(Par2Reader, EndsOnAnyInput)
{
    const QByteArray names[] = {"one.rar", "two.r00", "three.nfo"};
    QByteArray set = mainPacket();
    QList<qint64> packetEnds;
    for (const QByteArray& n : names) {
        set += fileDesc(n, n);
        // packetEnds records where each description ends, to predict what a cut file must list.
        packetEnds << set.size();
    }
    set += creatorPacket();

    // A cut file lists exactly the packets that end within it.
    for (qint64 cut = 0; cut <= set.size(); ++cut) {
        // E.g. a cut exactly at packetEnds[0] gives one entry, one byte less gives none.
        const Entries e = read(set.left(cut));
        const auto whole = std::count_if(packetEnds.begin(), packetEnds.end(),
                                         [&](qint64 end) { return end <= cut; });
        ASSERT_EQ(e.names.size(), whole) << cut;
        for (int k = 0; k < e.names.size(); ++k)
            EXPECT_EQ(e.names[k], QString::fromLatin1(names[k]));
    }

    // A fixed seed keeps every round repeatable.
    std::mt19937 rng(20240611);
    auto pick = [&](qint64 n) { return qint64(rng() % quint64(n)); };
    // Boundary and huge lengths to stress the length checks: under the header, 64, 116, 120,
    // 32-bit and 63-bit sizes, and values near the maximum.
    const quint64 lengths[] = {0, 1, 4, 8, 63, 64, 116, 120, 124, 128, 4096, 1u << 31,
                               quint64(1) << 32, ~quint64(0), ~quint64(0) - 63, quint64(1) << 63};
    for (int round = 0; round < 1200; ++round) {
        QByteArray bytes = set;
        switch (round % 4) {
        case 0:  // flip a few bytes
            for (int k = pick(6) + 1; k > 0; --k)
                bytes[pick(bytes.size())] = char(rng());
            break;
        case 1:  // odd length at a packet start
            // Overwrites the length field, 8 bytes after the magic, of the packet that starts
            // where a description ends.
            bytes.replace(qsizetype(round % 2 ? packetEnds[pick(3)] : 0) + 8, 8,
                          le64(lengths[pick(std::size(lengths))]));
            break;
        case 2:  // splice: a piece of the set moved elsewhere, then a cut
            bytes.insert(pick(bytes.size()), set.mid(pick(set.size()), pick(200)));
            // Truncation keeps at least one byte.
            bytes.truncate(pick(bytes.size()) + 1);
            break;
        case 3: {  // random bytes with magics and lengths sprinkled in
            bytes = QByteArray(pick(3000) + 1, Qt::Uninitialized);
            for (char& ch : bytes)
                ch = char(rng());
            for (int k = pick(20); k > 0; --k) {
                QByteArray head = QByteArray("PAR2\0PKT", 8) + le64(lengths[pick(std::size(lengths))]) +
                                  QByteArray(40, 'h') + "FileDesc";
                bytes.insert(pick(bytes.size()), head.left(pick(head.size()) + 1));
            }
            break;
        }
        }
        const Entries e = read(bytes);
        expectSane(e, bytes.size());
        // Stops at the first failing round and names it, instead of repeating failures.
        if (HasFailure())
            FAIL() << "round " << round;
    }
}

// The set that the real tool writes, index and recovery volume alike.
TEST_F(Par2Reader, ReadsTheSetThatPar2Creates)
{
    const QString par2 = QStandardPaths::findExecutable("par2");
    // The test is skipped when no par2 executable is on the path.
    if (par2.isEmpty())
        GTEST_SKIP() << "par2 is not installed";
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString files[] = {"alpha.bin", "beta gamma.txt", QString::fromUtf8("\xc3\xa9migr\xc3\xa9.dat")};
    // Sizes above, below and exactly at 16384, so the 16 KB hash covers part, all, and exactly all
    // of a file.
    const int sizes[] = {20000, 1234, 16384};
    std::mt19937 rng(3);
    QStringList expected;
    for (int i = 0; i < 3; ++i) {
        QByteArray content(sizes[i], Qt::Uninitialized);
        for (char& ch : content)
            ch = char(rng());
        QFile f(work.filePath(files[i]));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        // Expected entries as "name|value", with the value from the application's own digest of
        // the written file.
        expected << files[i] + "|" + Code::CalcMD5hash16(f.fileName()) + "-" + QString::number(sizes[i]);
    }
    QProcess p;
    p.setWorkingDirectory(work.path());
    // Asks for one recovery volume, so the index and that volume are the only files made.
    p.start(par2, {"create", "-q", "-q", "-s4096", "-r20", "-n1", "set.par2", files[0], files[1], files[2]});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    expected.sort();

    const QStringList made = QDir(work.path()).entryList({"set*.par2"}, QDir::Files, QDir::Name);
    ASSERT_EQ(made.size(), 2) << made.join(" ").toStdString();  // index and one volume
    for (const QString& name : made) {
        Entries e;
        Code::ExtractFilesFromPAR2(work.filePath(name), e.names, e.values);
        ASSERT_EQ(e.names.size(), e.values.size());
        QStringList got;
        for (int k = 0; k < e.names.size(); ++k)
            got << e.names[k] + "|" + e.values[k];
        got.sort();
        // A volume repeats the descriptions; each copy is an entry.
        if (name != "set.par2") {
            EXPECT_EQ(got.size() % 3, 0);
            // Duplicates removed, each file should appear once, as in the index.
            got.removeDuplicates();
        }
        EXPECT_EQ(got, expected) << name.toStdString();
    }
}
