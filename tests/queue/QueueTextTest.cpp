#include "queue/QueueText.h"

#include <gtest/gtest.h>

TEST(QueueText, ValReadsTheNumberAtTheStartOfACell)
{
    const std::pair<const char*, double> cases[] = {
        {"", 0},       {"abc", 0},   {"12", 12},   {"12abc", 12}, {" 7", 7},    {"-3", -3},
        {"1.5", 1.5},  {".5", 0.5},  {"1e3", 1000}, {"4e", 4},     {"3-x", 3},
        {"000000000000000000000000512", 512}, {"123456789012345678", 123456789012345678.0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(QueueText::Val(QString::fromLatin1(text)), value) << text;
    EXPECT_EQ(QueueText::IntVal(u"7.9"), 7);
}

TEST(QueueText, TotalBytesCellsHaveAtLeastTwentySevenDigits)
{
    EXPECT_EQ(QueueText::TotalBytesCell(512, false), QString(24, '0') + "512");
    EXPECT_EQ(QueueText::TotalBytesCell(0, true), QString(27, '0'));
    EXPECT_EQ(QueueText::TotalBytesCell(1e30, false).size(), 31);
}
