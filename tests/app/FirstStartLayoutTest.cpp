// Where the first start's windows open on a common laptop screen: none
// covers another, frames included, and each lies wholly on the screen.
#include "app/Hints.h"
#include "app/Welcome.h"
#include "config/servers/Servers.h"
#include "core/Code.h"
#include "db/Database.h"
#include "decode/Decoder.h"
#include "download/window/Downloader.h"
#include "platform/Window.h"
#include "queue/Queue.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

const QRect kScreen(0, 0, 1366, 768);

// The window with the frame a window manager puts around it.
QRect framed(const QWidget* w) { return w->geometry().marginsAdded(platform::kUsualFrame); }

std::string describe(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
        + std::to_string(r.height());
}

void expectApart(const std::vector<std::pair<const char*, QWidget*>>& windows)
{
    for (const auto& [name, w] : windows) {
        ASSERT_NE(w, nullptr) << name;
        EXPECT_TRUE(w->isVisible()) << name;
        EXPECT_TRUE(kScreen.contains(framed(w))) << name << " at " << describe(framed(w));
    }
    for (size_t a = 0; a < windows.size(); ++a)
        for (size_t b = a + 1; b < windows.size(); ++b)
            EXPECT_FALSE(framed(windows[a].second).intersects(framed(windows[b].second)))
                << windows[a].first << " at " << describe(framed(windows[a].second)) << " covers " << windows[b].first
                << " at " << describe(framed(windows[b].second));
}

class FirstStartLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setScreenArea(kScreen);
        startApp();
        ASSERT_TRUE(Code::FirstRun);
        ASSERT_TRUE(Welcome::isOpen());
    }
    void TearDown() override { platform::setScreenArea(QRect()); }
};

}  // namespace

TEST_F(FirstStartLayout, TheFirstStartsWindowsStandApartOnA1366By768Screen)
{
    Welcome* welcome = Welcome::existing();
    welcome->show();

    // NZB with no server yet: the first hint, beside the Welcome window.
    QTest::mouseClick(welcome->bvbNZB, Qt::LeftButton);
    ASSERT_TRUE(Hint1::isOpen());
    expectApart({{"Welcome", welcome}, {"Hint 1", Hint1::existing()}});

    // Continue: the server set-up, wholly on the screen.
    Hint1::existing()->pbContinue_Action();
    QApplication::processEvents();
    ASSERT_TRUE(Servers::isOpen());
    EXPECT_TRUE(kScreen.contains(framed(Servers::existing()))) << describe(framed(Servers::existing()));
    Servers::existing()->close();
    QApplication::processEvents();

    // A server with two connections and a queued file, then NZB again.
    db::Database conn;
    ASSERT_TRUE(conn.open(Code::fGlobalDB));
    ASSERT_TRUE(conn.exec("INSERT INTO Servers (Name, URL, Port, SSL, Active, Connections, SetGroup) "
                          "VALUES ('news', '127.0.0.1', 1, 'off', 'y', 2, 'y')"));
    ASSERT_TRUE(conn.exec("Insert into NZB (Name, ExpectedBytes) values ('n.nzb', 0)"));
    ASSERT_TRUE(conn.exec("Insert into NZBFiles (NZBID, Filename, TotalParts, Ext, Parts, Groups, Subject, "
                          "TotalBytes, TheOrder) values (?, 'a.rar', 1, '', '1-100-a1', 'alt.binaries.test', "
                          "'a.rar', 100, 1)",
                          {conn.lastInsertId()}));
    Code::NoServers = false;
    QTest::mouseClick(welcome->bvbNZB, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(Downloader::isOpen());
    ASSERT_TRUE(Queue::isOpen());
    ASSERT_NE(Decoder::findOpen(1), nullptr);
    ASSERT_TRUE(Hint2::isOpen());
    Downloader* d = Downloader::existing();
    ASSERT_EQ(d->ServerRows, 2);
    expectApart({{"Welcome", welcome},
                 {"Downloader", d},
                 {"Queue", Queue::existing()},
                 {"Decoder 1", Decoder::findOpen(1)},
                 {"Hint 2", Hint2::existing()}});

    // The first Start, from the download window in front: the third hint.
    d->activateWindow();
    QApplication::processEvents();
    QTest::mouseClick(d->pbStart, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(Hint3::isOpen());
    expectApart({{"Welcome", welcome},
                 {"Downloader", d},
                 {"Queue", Queue::existing()},
                 {"Decoder 1", Decoder::findOpen(1)},
                 {"Hint 2", Hint2::existing()},
                 {"Hint 3", Hint3::existing()}});
    d->pbStop_Action();
}

TEST_F(FirstStartLayout, AStoredPlaceIsKeptAndOneOffTheScreenComesBackOnIt)
{
    db::Database conn;
    ASSERT_TRUE(conn.open(Code::fGlobalDB));
    const struct {
        int left, top, width, height;
        QRect opened;  // the window's inside
    } cases[] = {
        {300, 200, 700, 150, QRect(300, 200, 700, 150)},                    // on the screen: as stored
        {1200, 700, 700, 150, QRect(1366 - 700, 768 - 4 - 150, 700, 150)},  // off the right and bottom
        {20, 10, 700, 150, QRect(20, 38, 700, 150)},                        // title bar above the screen
        {100, 40, 700, 1000, QRect(100, 38, 700, 768 - 38 - 4)},           // taller than the screen
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.opened));
        ASSERT_TRUE(conn.exec("Update Settings Set DownloaderLeft=?, DownloaderTop=?, DownloaderWidth=?, "
                              "DownloaderHeight=?",
                              {c.left, c.top, c.width, c.height}));
        Downloader* d = Downloader::instance();
        d->show();
        QApplication::processEvents();
        EXPECT_EQ(describe(d->geometry()), describe(c.opened));
        delete d;
    }
}
