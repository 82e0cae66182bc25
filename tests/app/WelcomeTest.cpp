/*
 * Drives the Welcome window that start-up opens on a first run. SetUp starts the program, takes
 * the open Welcome window and clears the recorded desktop URLs, so each test sees only the pages
 * its own clicks open. countWindows counts visible top-level windows by title, which shows that
 * repeated presses do not stack duplicate windows.
 */
#include "app/Hints.h"
#include "app/Welcome.h"
#include "config/servers/Servers.h"
#include "core/Code.h"
#include "decode/Decoder.h"
#include "download/window/Downloader.h"
#include "postprocess/par/Par.h"
#include "postprocess/par/SFV.h"
#include "postprocess/rar/Rar.h"
#include "queue/Queue.h"
#include "platform/LinkLabel.h"
#include "support/AppFixture.h"

#include <QPushButton>

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Counts only windows that are visible and whose title matches exactly.
int countWindows(const QString& title)
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title)
            ++n;
    return n;
}

class WelcomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        startApp();
        ASSERT_TRUE(Welcome::isOpen());
        w = Welcome::existing();
        // Removes the thanks page that the first start opened.
        desktop().clear();
    }
    Welcome* w = nullptr;
};

}  // namespace

TEST_F(WelcomeTest, NzbWithoutServersShowsOnlyTheFirstHint)
{
    // A freshly created database has no servers.
    ASSERT_TRUE(Code::NoServers);
    QTest::mouseClick(w->bvbNZB, Qt::LeftButton);
    // The second click must not open a second hint.
    QTest::mouseClick(w->bvbNZB, Qt::LeftButton);
    EXPECT_EQ(countWindows("Hint 1"), 1);
    EXPECT_FALSE(Downloader::isOpen());
    EXPECT_TRUE(w->isVisible());

    // Continue on the hint opens Servers and closes the hint. Both happen only once events are
    // processed.
    Hint1::existing()->pbContinue_Action();
    QApplication::processEvents();
    EXPECT_TRUE(Servers::isOpen());
    EXPECT_FALSE(Hint1::isOpen());
}

TEST_F(WelcomeTest, NzbEntersNzbModeAndClosesOnlyAfterTheFirstRun)
{
    // Acts as if a server were configured, so NZB mode can start.
    Code::NoServers = false;
    ASSERT_TRUE(Code::FirstRun);
    // During the first run, NZB opens the Downloader, the Queue and one decoder, and Welcome stays
    // open.
    w->bvbNZB_Action();
    QApplication::processEvents();
    EXPECT_TRUE(Welcome::isOpen());
    EXPECT_TRUE(Downloader::isOpen() && Downloader::existing()->isVisible());
    EXPECT_TRUE(Queue::isOpen());
    EXPECT_NE(Decoder::findOpen(1), nullptr);
    EXPECT_EQ(Code::Decoders.size(), 1u);

    // Outside the first run, the same button also closes Welcome.
    Code::FirstRun = false;
    w->bvbNZB_Action();
    QApplication::processEvents();
    EXPECT_FALSE(Welcome::isOpen());
    EXPECT_EQ(Code::Decoders.size(), 1u);  // no second window for the same row
}

TEST_F(WelcomeTest, ToolButtonsShowOneWindowEachAndKeepWelcomeOpen)
{
    // Each tool button is pressed twice, yet each window must appear once.
    for (int i = 0; i < 2; ++i) {
        w->bvbRAR_Action();
        w->bvbPAR_Action();
        w->bvbSFV_Action();
    }
    QApplication::processEvents();
    EXPECT_TRUE(Rar::isOpen() && Par::isOpen() && SFV::isOpen());
    EXPECT_EQ(countWindows(Rar::existing()->windowTitle()), 1);
    EXPECT_EQ(countWindows(SFV::existing()->windowTitle()), 1);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(WelcomeTest, LinksOpenTheirPagesOnRelease)
{
    // mouseClick sends a press and then a release. Each label must open its own page.
    QTest::mouseClick(w->stNZB, Qt::LeftButton);
    QTest::mouseClick(w->stRar, Qt::LeftButton);
    QTest::mouseClick(w->stPar, Qt::LeftButton);
    QTest::mouseClick(w->stSFV, Qt::LeftButton);
    ASSERT_EQ(desktop().urls.size(), 4);
    EXPECT_TRUE(desktop().urls[0].endsWith("/nzb/index.html"));
    EXPECT_TRUE(desktop().urls[1].endsWith("/faq/rar.html"));
    EXPECT_TRUE(desktop().urls[2].endsWith("/faq/par.html"));
    EXPECT_TRUE(desktop().urls[3].endsWith("/faq/sfv.html"));
    // A release without a press on the label opens nothing.
    QTest::mouseRelease(w->stNZB, Qt::LeftButton);
    // The bare release must not add a fifth URL.
    EXPECT_EQ(desktop().urls.size(), 4);
}

TEST_F(WelcomeTest, TheMessageIsRequestedOncePerRun)
{
    // Start-up has already fetched the message.
    EXPECT_TRUE(Code::GotMessage);
    w->close();
    QApplication::processEvents();
    // An unopenable database: the message is shown, nothing is requested.
    Code::GotMessage = false;
    // A path in a missing folder, so Welcome cannot open the database.
    Code::fGlobalDB = testHome() + "/gone/none.sqlite";
    dialogs().clear();
    // Opening Welcome again shows the open error and leaves GotMessage false, so no request is
    // made.
    Welcome::instance();
    EXPECT_EQ(dialogs().messages, QStringList{"Can't open Quorvane-64.sqlite database file."});
    EXPECT_FALSE(Code::GotMessage);
}
