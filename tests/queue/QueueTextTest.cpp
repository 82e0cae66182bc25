#include "queue/QueueText.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <vector>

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

// A chunk that fails on a worker thread ends neither the threads nor the
// process: every chunk runs, every worker is joined, and the failure comes
// out to the caller.
TEST(QueueText, AChunkThatThrowsIsReportedAfterEveryChunkIsDone)
{
    constexpr size_t kCount = 20000;
    std::vector<std::atomic<int>> seen(kCount);
    auto run = [&](size_t throwAt) {
        QueueText::InChunks(kCount, [&](size_t from, size_t to) {
            for (size_t i = from; i < to; ++i)
                ++seen[i];
            if (from <= throwAt && throwAt < to)
                throw std::runtime_error("no memory");
        });
    };
    for (const size_t throwAt : {size_t(0), kCount - 1}) {  // the caller's chunk, a worker's
        for (auto& s : seen)
            s = 0;
        EXPECT_THROW(run(throwAt), std::runtime_error) << throwAt;
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](const std::atomic<int>& s) { return s == 1; }));
    }
}
