/*
 * Tests three digest helpers. Str2Hex writes two upper-case hex digits per byte. CalcMD5hash16
 * hashes only a file's first 16384 bytes, logs the absolute path, and on failure returns the empty
 * string and logs "Unknown error.". CalcCRC gives eight upper-case hex digits, or the empty string
 * for an empty, missing or unreadable path, and leaves the file untouched. The fixture makes a
 * temporary folder the AppDataFolder and starts the debug log there so log text can be checked.
 */
#include "core/Code.h"
#include "core/DebugLog.h"
#include "core/Digests.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class Digests : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Code::AppDataFolder = dir.path();
        Code::DebugOn = true;
        Code::StartDebugMode();
    }
    // Turning logging off keeps later code from writing entries into a folder that QTemporaryDir
    // removes.
    void TearDown() override { Code::DebugOn = false; }

    // The path is returned even when the file could not be opened. The EXPECT records that
    // failure.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    QString debugLog()
    {
        QFile f(dir.filePath("Quorvane-Debug.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir dir;
};

// Bytes repeating the values 0 to 250, so the file content is not uniform.
QByteArray cycle(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char(i % 251);
    return b;
}

}  // namespace

TEST(Str2Hex, TwoUpperCaseDigitsPerByte)
{
    struct Case {
        QByteArray in;
        const char* out;
    } cases[] = {
        {QByteArray(), ""},
        {QByteArray(1, '\x0a'), "0A"},
        {QByteArray(1, '\xff'), "FF"},
        {QByteArray("\x00\x01\xab", 3), "0001AB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Code::Str2Hex(c.in), QString::fromLatin1(c.out)) << c.out;
}

TEST_F(Digests, Md5OfTheFirst16KB)
{
    struct Case {
        QByteArray content;
        const char* digits;
    } cases[] = {
        {QByteArray(), "D41D8CD98F00B204E9800998ECF8427E"},
        {QByteArray("abc"), "900150983CD24FB0D6963F7D28E17F72"},
        {QByteArray(16384, 'a'), "09B47CF07C9D0EA589E0E2AA7D0D3550"},
        // Only the first 16384 bytes count.
        {QByteArray(16384, 'a') + QByteArray(50000, 'b'), "09B47CF07C9D0EA589E0E2AA7D0D3550"},
    };
    // Names the files f0 to f3. The log check below looks for f3, the last one written.
    int n = 0;
    for (const Case& c : cases) {
        const QString path = write(QStringLiteral("f%1").arg(n++), c.content);
        EXPECT_EQ(Code::CalcMD5hash16(path), QString::fromLatin1(c.digits)) << c.content.size();
    }
    EXPECT_TRUE(debugLog().contains("Code.CalcMD5hash16: Calculating MD5-16 hash for file: " +
                                    QFileInfo(dir.filePath("f3")).absoluteFilePath()));
    EXPECT_FALSE(debugLog().contains("Unknown error."));
}

TEST_F(Digests, Md5OfMissingFileIsEmptyAndLogged)
{
    EXPECT_EQ(Code::CalcMD5hash16(dir.filePath("absent")), QString());
    // Both a missing file and a folder count as failures, and each logs one "Unknown error."
    // entry.
    EXPECT_EQ(Code::CalcMD5hash16(dir.path()), QString());  // a folder
    EXPECT_EQ(debugLog().count("Code.CalcMD5hash16: Unknown error."), 2);
}

TEST_F(Digests, CrcAsEightUpperCaseDigits)
{
    struct Case {
        QByteArray content;
        const char* crc;
    } cases[] = {
        {QByteArray("123456789"), "CBF43926"},
        {QByteArray("x31"), "001685F0"},   // leading zeros kept
        {cycle(10000), "A5BB3071"},       // several read blocks
    };
    int n = 0;
    for (const Case& c : cases)
        EXPECT_EQ(Code::CalcCRC(write(QStringLiteral("c%1").arg(n++), c.content)),
                  QString::fromLatin1(c.crc));
}

TEST_F(Digests, CrcOfNoFileIsEmpty)
{
    // An empty file gives the empty string, not the digest of no bytes.
    EXPECT_EQ(Code::CalcCRC(write("empty", QByteArray())), QString());
    EXPECT_EQ(Code::CalcCRC(dir.filePath("absent")), QString());
    EXPECT_EQ(Code::CalcCRC(dir.path()), QString());
    EXPECT_EQ(Code::CalcCRC(QString()), QString());
}

TEST_F(Digests, CrcLeavesTheFileUnchanged)
{
    const QString path = write("keep", cycle(9000));
    // An hour in the past, so any rewrite of the file would change its time visibly.
    const QDateTime when = QDateTime::currentDateTimeUtc().addSecs(-3600);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(Code::CalcCRC(path).size(), 8);
    const QFileInfo info(path);
    EXPECT_EQ(info.size(), 9000);
    // Compared in whole seconds, since file times may not keep sub-second precision.
    EXPECT_EQ(info.lastModified().toUTC().toSecsSinceEpoch(), when.toSecsSinceEpoch());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), cycle(9000));
}
