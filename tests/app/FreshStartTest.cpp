#include "app/Welcome.h"
#include "core/Code.h"
#include "platform/Clock.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QFile>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A clock stopped at one moment; it outlives every test, so a leaked
// source would still answer.
class StoppedClock : public platform::ClockSource {
public:
    std::int64_t ticks() override { return 42; }
    QDateTime now() override { return QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)); }
};

StoppedClock g_stopped;

// Each case first checks that it starts as a new process does, then leaves
// behind all it can: run whole, the case that comes second sees whatever the
// first one leaked, in whichever order they run.
class FreshStart : public ::testing::TestWithParam<int> {};

TEST_P(FreshStart, EveryTestStartsAsANewProcessWhateverTheOneBeforeLeft)
{
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    EXPECT_FALSE(QFile::exists(appFolder()));
    EXPECT_TRUE(Code::fGlobalDB.isEmpty());
    EXPECT_TRUE(Code::AppDataFolder.isEmpty());
    EXPECT_FALSE(Code::FirstRun);
    EXPECT_FALSE(Code::NoServers);
    EXPECT_FALSE(Code::DownloaderOpen);
    EXPECT_FALSE(Code::StopFlag);
    EXPECT_EQ(Code::MaxFileLength, 0);
    EXPECT_EQ(Code::TopDecoderID, 0);
    EXPECT_TRUE(Code::aStack.empty());
    EXPECT_TRUE(Code::aActiveParts.empty());
    EXPECT_TRUE(Code::Types.isEmpty());
    EXPECT_TRUE(dialogs().messages.isEmpty());
    EXPECT_TRUE(desktop().urls.isEmpty());
    EXPECT_NE(platform::Clock::ticks(), 42);

    platform::Clock::setSource(&g_stopped);
    startApp();
    ASSERT_TRUE(Welcome::isOpen());
    ASSERT_TRUE(QFile::exists(Code::fGlobalDB));
    (new QWidget)->show();
    Code::DownloaderOpen = true;
    Code::StopFlag = true;
    Code::TopDecoderID = 7;
    Code::aStack.push_front(std::make_shared<Part>());
    Code::aActiveParts.add(QStringLiteral("<left@behind>"));
    dialogs().messages << QStringLiteral("left behind");
}

INSTANTIATE_TEST_SUITE_P(Twice, FreshStart, ::testing::Values(1, 2));

}  // namespace
