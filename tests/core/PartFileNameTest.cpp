/*
 * Tests PartFile's names for part files, the owner's name followed by "-p", a zero-padded number
 * and ".txt", and how Owner, NumberIn, IsPartOf and Renamed read those names back.
 */
#include "core/PartFile.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(PartFileName, PartFileNamesBelongToTheNameBeforeTheirLastElevenCharacters)
{
    // Owner cuts off the last eleven characters when they have this shape, in any letter case; a
    // sixth digit shifts that window, so nothing is recognised.
    const std::pair<const char*, const char*> cases[] = {
        {"a.rar-p00001.txt", "a.rar"},
        {"A.RAR-P00001.TXT", "A.RAR"},
        {"my-file.rar-p12345.txt", "my-file.rar"},
        {"a.rar-p100000.txt", ""},  // six digits: not recognised
        {"short.txt", ""},
        {"a.rar-x00001.txt", ""},
    };
    for (const auto& [name, owner] : cases)
        EXPECT_EQ(PartFile::Owner(QString::fromLatin1(name)), QString::fromLatin1(owner)) << name;
}

TEST(PartFileName, ANameIsReadBackAsItsFileAndNumber)
{
    for (const qint64 number : {1, 42, 99999}) {
        const QString name = PartFile::Name(QStringLiteral("Ünï-code.rar"), number);
        // Name also takes encoded bytes and gives the same bytes as encoding the QString result.
        EXPECT_EQ(PartFile::Name(QFile::encodeName(QStringLiteral("Ünï-code.rar")), number), QFile::encodeName(name));
        EXPECT_EQ(PartFile::Owner(name), QStringLiteral("Ünï-code.rar")) << qPrintable(name);
        EXPECT_EQ(PartFile::NumberIn(name), number) << qPrintable(name);
    }
    // A negative number puts its sign before five zero-padded digits, and non-digits read back as
    // -1.
    EXPECT_EQ(PartFile::Name(QStringLiteral("f.rar"), -3), "f.rar-p-00003.txt");
    EXPECT_EQ(PartFile::NumberIn(u"f.rar-pABCDE.txt"), -1);
}

TEST(PartFileName, ARenameTakesOnlyTheFilesOwnPartFilesAndKeepsTheirDigits)
{
    // IsPartOf is stricter than Owner: owner in the same case, lowercase "-p" and ".txt", but any
    // count of digits from one up; Renamed keeps the digits as written.
    const std::pair<const char*, bool> cases[] = {
        {"a.rar-p00001.txt", true},  {"a.rar-p123456.txt", true}, {"a.rar-p012.txt", true},
        {"A.rar-p00001.txt", false},  // another file's, by letter case
        {"a.rar-P00001.txt", false},  {"a.rar-p.txt", false},     {"a.rar-p0001x.txt", false},
        {"a.rar-p00001.TXT", false},  {"a.rar.1-p00001.txt", false},
    };
    for (const auto& [name, ofA] : cases)
        EXPECT_EQ(PartFile::IsPartOf(QString::fromLatin1(name), u"a.rar"), ofA) << name;
    EXPECT_EQ(PartFile::Renamed("a.rar-p012.txt", "a.rar", "b.bin"), "b.bin-p012.txt");
}
