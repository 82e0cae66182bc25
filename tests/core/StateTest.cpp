/*
 * Tests the conversions between SSL texts and codes and the starting state of Part, Part2 and
 * NewsServer records.
 */
#include "core/Code.h"
#include "core/Records.h"

#include <gtest/gtest.h>

TEST(SSLConversion, StoredTextsAndCodes)
{
    const struct {
        const char* text;
        qint64 code;
    } toCode[] = {{"off", 999}, {"v3", 2}, {"v2 or 3", 1}, {"v2", 0}, {"v1", 3},
                  {"", 999},    {"v4", 999}, {" v3", 999}, {"V3", 2}};
    // Text to code ignores letter case ("V3" gives 2) but not spaces (" v3" gives 999); off and
    // unknown texts give 999.
    for (const auto& c : toCode)
        EXPECT_EQ(Code::SSLStringToCode(QString::fromLatin1(c.text)), c.code) << c.text;

    const struct {
        qint64 code;
        const char* words;
    } toWords[] = {{999, "without SSL"}, {2, "with SSL v3"}, {1, "with SSL v2 or v3"},
                   {0, "with SSL v2"},   {3, "with SSL v1"}, {7, "without SSL"}, {-1, "without SSL"}};
    // Any code other than 0 to 3, 999 and 7 and -1 included, reads "without SSL".
    for (const auto& c : toWords)
        EXPECT_EQ(Code::SSLCodeToString(c.code), QString::fromLatin1(c.words)) << c.code;
}

TEST(Records, NewRecordsStartEmpty)
{
    Part p;
    EXPECT_EQ(p.iGroups, 0);
    EXPECT_TRUE(p.Errors.empty());
    Part2 p2;
    EXPECT_TRUE(p2.Stamp.isEmpty());
    EXPECT_FALSE(p2.Found);
    EXPECT_FALSE(p2.Missing);
    NewsServer s;
    EXPECT_EQ(s.State, "Created");
    EXPECT_TRUE(s.aStack.empty());
    EXPECT_FALSE(s.Active || s.Connected || s.Stalled);
}

TEST(Records, SharedByReference)
{
    auto part = std::make_shared<Part>();
    Code::aStack.push_front(part);
    NewsServer s;
    // The entry pushed is the same Part as in Code::aStack, so the error added through s shows in
    // part.
    s.aStack.push_front(Code::aStack.back());
    s.aStack.back()->Errors.push_back(4);
    EXPECT_EQ(part->Errors, std::vector<qint64>{4});
    // Clears the global stack so other tests find it empty.
    Code::aStack.clear();
}
