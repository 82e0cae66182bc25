// Where the first start's windows open on the common laptop screens: none
// covers another, frames included, and each lies wholly on the screen.
#include "app/Hints.h"
#include "app/Welcome.h"
#include "config/servers/Servers.h"
#include "core/Code.h"
#include "db/Database.h"
#include "decode/Decoder.h"
#include "download/window/Downloader.h"
#include "import/ImportNZB.h"
#include "platform/Window.h"
#include "queue/Queue.h"
#include "queue/QueueImportButton.h"
#include "support/AppFixture.h"
#include "support/Wait.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// The window with the frame a window manager puts around it.
QRect framed(const QWidget* w) { return w->geometry().marginsAdded(platform::kUsualFrame); }

std::string describe(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
        + std::to_string(r.height());
}

void expectApart(const QRect& screen, const std::vector<std::pair<const char*, QWidget*>>& windows)
{
    for (const auto& [name, w] : windows) {
        ASSERT_NE(w, nullptr) << name;
        EXPECT_TRUE(w->isVisible()) << name;
        EXPECT_TRUE(screen.contains(framed(w))) << name << " at " << describe(framed(w));
    }
    for (size_t a = 0; a < windows.size(); ++a)
        for (size_t b = a + 1; b < windows.size(); ++b)
            EXPECT_FALSE(framed(windows[a].second).intersects(framed(windows[b].second)))
                << windows[a].first << " at " << describe(framed(windows[a].second)) << " covers " << windows[b].first
                << " at " << describe(framed(windows[b].second));
}

}  // namespace

void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << "x" << s.height(); }

namespace {

class FirstStartScreen : public ::testing::TestWithParam<QSize> {
protected:
    void SetUp() override
    {
        screen = QRect(QPoint(0, 0), GetParam());
        platform::setScreenArea(screen);
        startApp();
        ASSERT_TRUE(Code::FirstRun);
        ASSERT_TRUE(Code::NoServers);
        ASSERT_TRUE(Welcome::isOpen());
    }
    void TearDown() override { platform::setScreenArea(QRect()); }
    QRect screen;
};

const QRect kScreen(0, 0, 1366, 768);

class FirstStartLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setScreenArea(kScreen);
        startApp();
    }
    void TearDown() override { platform::setScreenArea(QRect()); }
};

}  // namespace

// The new user's walk: NZB, the first hint, the server set-up and its Save,
// the queue it leads to, NZB again, the import of a file, the first Start.
TEST_P(FirstStartScreen, TheFirstStartsWindowsStandApart)
{
    Welcome* welcome = Welcome::existing();
    welcome->show();
    QApplication::processEvents();
    expectApart(screen, {{"Welcome", welcome}});

    // NZB with no server yet: the first hint, beside the Welcome window.
    QTest::mouseClick(welcome->bvbNZB, Qt::LeftButton);
    ASSERT_TRUE(Hint1::isOpen());
    expectApart(screen, {{"Welcome", welcome}, {"Hint 1", Hint1::existing()}});

    // Continue: the server set-up takes the hint's turn, beside the Welcome.
    QTest::mouseClick(Hint1::existing()->pbContinue, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(Servers::isOpen());
    Servers* servers = Servers::existing();
    expectApart(screen, {{"Welcome", welcome}, {"Setup News Servers", servers}});

    // A new server on loopback, saved: its message's OK leads on to the queue,
    // which must leave the Welcome window's menu bar and NZB button free.
    QTest::mouseClick(servers->pbMakeNewServer, Qt::LeftButton);
    servers->efName->setText(QStringLiteral("news"));
    servers->efURL->setText(QStringLiteral("127.0.0.1"));
    servers->efPort->setText(QStringLiteral("1"));
    servers->efConnections->setText(QStringLiteral("2"));
    QTest::mouseClick(servers->pbSaveChanges, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(dialogs().messages.size(), 1);
    ASSERT_FALSE(Servers::isOpen());
    ASSERT_TRUE(Queue::isOpen());
    expectApart(screen, {{"Welcome", welcome}, {"Queue", Queue::existing()}});

    // NZB again, now that a server is saved: the download window, the queue
    // and decoder 1.
    QTest::mouseClick(welcome->bvbNZB, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(Downloader::isOpen());
    ASSERT_NE(Decoder::findOpen(1), nullptr);
    Downloader* d = Downloader::existing();
    expectApart(screen, {{"Welcome", welcome},
                         {"Downloader", d},
                         {"Queue", Queue::existing()},
                         {"Decoder 1", Decoder::findOpen(1)}});

    // The import the message asks for: the queue takes the file and brings
    // up the second hint as the import window goes.
    const QString nzb = testHome() + QStringLiteral("/first.nzb");
    {
        QFile f(nzb);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">"
                "<file poster=\"p\" date=\"1\" subject=\"post &quot;first.rar&quot; yEnc (1/1)\"><groups>"
                "<group>alt.test</group></groups><segments><segment bytes=\"100\" number=\"1\">a@x</segment>"
                "</segments></file></nzb>\n");
    }
    // The import window stands where the desktop puts it, here over the
    // Welcome window's lower half and the room under it; it leaves as the
    // second hint comes, and the hint must not be left over the Welcome.
    ImportNZB* importer = ImportNZB::instance();
    importer->move(screen.width() - importer->width() - 20, 300);
    Queue::ChooseFile = [nzb] { return nzb; };
    QTest::mouseClick(Queue::existing()->pbImport, Qt::LeftButton);
    Queue::ChooseFile = nullptr;
    ASSERT_TRUE(waitUntil([] { return Hint2::isOpen() && !ImportNZB::isOpen(); }));
    QApplication::processEvents();
    ASSERT_TRUE(Hint2::isOpen());
    ASSERT_EQ(d->ServerRows, 2);
    expectApart(screen, {{"Welcome", welcome},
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
    expectApart(screen, {{"Welcome", welcome},
                         {"Downloader", d},
                         {"Queue", Queue::existing()},
                         {"Decoder 1", Decoder::findOpen(1)},
                         {"Hint 2", Hint2::existing()},
                         {"Hint 3", Hint3::existing()}});
    d->pbStop_Action();

}

INSTANTIATE_TEST_SUITE_P(LaptopScreens, FirstStartScreen, ::testing::Values(QSize(1366, 768), QSize(1280, 800)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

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
