// The download window's form, its connection rows, its geometry and its
// window events.
#include "download/DownloadFixture.h"

#include "app/Welcome.h"
#include "platform/Attention.h"
#include "support/ButtonSight.h"

#include <QApplication>
#include <QScrollBar>

namespace {

// The fixture's helpers show the window, resize its server area and read back control positions
// and row texts.
class DownloaderForm : public DownloadTest {
protected:
    // Shown, so that its layout follows size changes.
    Downloader* shown()
    {
        Downloader* d = downloader();
        // The window is shown and events are processed so that the layout is applied before a test
        // reads geometry.
        d->show();
        QApplication::processEvents();
        return d;
    }
    // Grows or shrinks the server area to the given height.
    static void setAreaHeight(Downloader* d, int height)
    {
        // The window changes by the difference between the wanted and the current area height; for
        // example, with an area of 100 and a wanted 46 the window shrinks by 54.
        d->resize(d->width(), d->height() + height - d->ServersCanvas->height());
        QApplication::processEvents();
    }
    // A control's rect in window (body) coordinates.
    static QRect inWindow(Downloader* d, QWidget* w)
    {
        // The origin is mapped into the body widget so positions compare with the form's design
        // coordinates whatever the frame and nesting.
        return QRect(w->mapTo(d->body(), QPoint(0, 0)), w->size());
    }
    static QStringList rowTexts(Downloader* d, int i)
    {
        // Order: server name, state, errors, MB, speed, filename.
        return {d->stServerName[i]->text(), d->stState[i]->text(), d->stErrors[i]->text(), d->stMB[i]->text(),
                d->stSpeed[i]->text(), d->stFilename[i]->text()};
    }
};

}  // namespace

TEST_F(DownloaderForm, WithoutServersTheTemplateRowKeepsTheFormsTexts)
{
    // Neither server yields a connection row, so only the template row 0 remains, with its design
    // texts.
    addServer("off", 2, "h", 119, "off", "", "", "y", "n");
    addServer("none", 0);
    Downloader* d = downloader();
    EXPECT_EQ(d->windowTitle(), "Downloader");
    EXPECT_TRUE(Code::DownloaderOpen);
    EXPECT_EQ(rowTexts(d, 0), (QStringList{"Server Name", "Ready.", "0", "0", "0", "Filename"}));
    EXPECT_FALSE(d->boxOn[0]->isChecked());
    EXPECT_EQ(d->boxOn[0]->text(), "On");
    EXPECT_EQ(d->Bar[0]->value(), 0);
    EXPECT_EQ(d->Bar[0]->maximum(), 100);
    EXPECT_EQ((QStringList{d->StaticText1->text(), d->StaticText2->text(), d->StaticText3->text(),
                           d->StaticText4->text(), d->StaticText5->text()}),
              (QStringList{"Server", "State", "Errors", "MB", "Speed"}));
    EXPECT_EQ(d->stTimeLeft->text(), "00:00:00");
    EXPECT_EQ(d->stOverAllSpeed->text(), "0");
    // iServers -1 and ServerRows 0 mean no connections; the per-row arrays stay empty.
    EXPECT_EQ(d->iServers, -1);
    EXPECT_EQ(d->ServerRows, 0);
    EXPECT_TRUE(d->DoneLoading);
    EXPECT_TRUE(d->aServers.empty() && d->aParts.empty() && d->aNewsgroup.empty());
    EXPECT_FALSE(d->pbStop->isEnabled());
    // With no servers only the resume timer runs; the feed, time and poll timers stay off.
    EXPECT_TRUE(d->tResume->isActive());
    EXPECT_FALSE(d->tFeed->isActive() || d->tTime->isActive() || d->tScan[0]->isActive());

    // Help tags of the headings and buttons.
    const std::pair<QWidget*, const char*> tips[] = {
        {d->StaticText3, "Number of errors on this connection."},
        {d->StaticText4, "Total megabytes downloaded."},
        {d->StaticText5, "Speed (kbps)"},
        {d->stOverAllSpeed, "Combined speed of all connections."},
        {d->pbCheck, "See if files are present on your server(s)"},
        {d->pbHelp, "Go to help page."},
    };
    for (const auto& [w, tip] : tips)
        EXPECT_EQ(w->toolTip(), tip);
    // Ticking the lone template box acts on no connection.
    d->boxOn[0]->setChecked(true);
    EXPECT_TRUE(d->aServers.empty());
}

TEST_F(DownloaderForm, LoadsOneRowPerConnectionOfEveryActiveServerInNameOrder)
{
    // "Off" is left out because its flag is "Y", not "y", which leaves 1 + 2 + 2 = 5 rows;
    // iServers is the last row index, 4.
    addServer("a", 1, "small.example", 563, "v1", "me", "secret", "Y");
    addServer("B", 2, "big.example", 119, "nonsense", "", "", "n");
    addServer("Off", 4, "off.example", 119, "off", "", "", "y", "Y");  // "Y" is not "y"
    addServer("", 2, "blank.example");
    Downloader* d = downloader();
    ASSERT_EQ(d->iServers, 4);
    EXPECT_EQ(d->ServerRows, 5);
    for (const auto* list : {&d->aParts})
        EXPECT_EQ(list->size(), 5u);
    EXPECT_EQ(d->ArticleBody.size(), 5u);
    EXPECT_EQ(d->aResumeTime.size(), 5u);

    // Byte order of names: "" < "B" < "a".
    const QStringList labels = {"-1", "-2", "B-1", "B-2", "a-1"};
    // Each label is the server name, a dash and the connection number.
    for (int i = 0; i <= d->iServers; ++i) {
        EXPECT_EQ(d->stServerName[i]->text(), labels[i]);
        EXPECT_EQ(d->stState[i]->text(), "Ready.");
        EXPECT_EQ(d->stFilename[i]->text(), "No file assigned.");
        EXPECT_EQ(d->stErrors[i]->text(), "");
        EXPECT_EQ(d->stMB[i]->text(), "");
        EXPECT_EQ(d->stSpeed[i]->text(), "");
        EXPECT_TRUE(d->boxOn[i]->isChecked());
        const NewsServer& s = *d->aServers[i];
        EXPECT_EQ(s.State, "Created");
        EXPECT_TRUE(s.Active);
        EXPECT_FALSE(s.Connected || s.Stalled);
        EXPECT_TRUE(s.aStack.empty());
        EXPECT_EQ(d->aParts[i], nullptr);  // no part before the first real one
        // Every row's last response starts at the same value as aResumeTime[0].
        EXPECT_EQ(d->aLastResponse[i], d->aResumeTime[0]);
        // Row i stands 20 pixels below row i - 1; box and bar a pixel off
        // the template's offsets from row 1 on.
        EXPECT_EQ(inWindow(d, d->stServerName[i]).top(), 20 + 20 * i);
        EXPECT_EQ(inWindow(d, d->boxOn[i]).top(), 20 + 20 * i + (i ? 1 : 0));
        EXPECT_EQ(inWindow(d, d->Bar[i]).top(), 20 + 20 * i + (i ? 3 : 4));
    }
    // Each connection of B gets its own NewsServer object.
    EXPECT_NE(d->aServers[2], d->aServers[3]);
    EXPECT_EQ(d->aServers[2]->URL, "big.example");
    EXPECT_EQ(d->aServers[2]->SSL, 999);
    EXPECT_FALSE(d->aServers[2]->SetGroup);
    const NewsServer& a = *d->aServers[4];
    EXPECT_EQ(a.SSL, 3);
    EXPECT_EQ(a.Port, 563);
    EXPECT_EQ(a.Username, "me");
    EXPECT_EQ(a.Password, "secret");
    EXPECT_TRUE(a.SetGroup);
    // The scroll range is (5 - 1) rows × 20 px = 80, stepping one row at a time; two visible rows
    // give a page step of (2 - 1) × 20 = 20.
    EXPECT_EQ(d->ScrollH->maximum(), 80);
    EXPECT_EQ(d->ScrollH->singleStep(), 20);
    EXPECT_EQ(d->ServerRowsVisible, 2);
    EXPECT_EQ(d->ScrollH->pageStep(), 20);
    // Every row's controls are distinct.
    EXPECT_NE(d->News[0], d->News[1]);
    EXPECT_NE(d->tScan[3], d->tScan[4]);
}

TEST_F(DownloaderForm, OpensAtTheStoredFrameOrAtSaneDefaults)
{
    struct Case {
        int top, left, height, width;
        int expectTop, expectLeft;
        bool minimumHeight, minimumWidth;
    };
    // Case 1: top 0 and left -5 are replaced by 70 and 10. Case 2: a 10 × 100 frame is below the
    // minimum and grows to the size hint, while top 120 and left 0 stay. Case 3 is used as stored.
    const Case cases[] = {
        {0, -5, 400, 800, 70, 10, false, false},
        {120, 0, 10, 100, 120, 0, true, true},
        {50, 33, 300, 900, 50, 33, false, false},
    };
    for (const Case& c : cases) {
        conn.exec("Update Settings Set DownloaderTop=?, DownloaderLeft=?, DownloaderHeight=?, DownloaderWidth=?",
                  {c.top, c.left, c.height, c.width});
        Downloader* d = downloader();
        const QRect g = d->geometry();
        EXPECT_EQ(g.top(), c.expectTop) << c.top;
        EXPECT_EQ(g.left(), c.expectLeft) << c.left;
        EXPECT_EQ(g.height(), c.minimumHeight ? d->minimumSizeHint().height() : c.height) << c.height;
        EXPECT_EQ(g.width(), c.minimumWidth ? d->minimumSizeHint().width() : c.width) << c.width;
        // The window is deleted so the next case builds a new one from the updated settings.
        delete d;
    }
}

TEST_F(DownloaderForm, SavesItsFrameOnResizeAndCloseButNotAtTopZero)
{
    Downloader* d = shown();
    // setGeometry takes left 10 and top 70; the resize stores the frame and leaves no transaction
    // open.
    d->setGeometry(10, 70, 739, 200);
    QApplication::processEvents();
    db::Row row = conn.first("Select * from Settings");
    EXPECT_EQ(row.integer("DownloaderTop"), 70);
    EXPECT_EQ(row.integer("DownloaderLeft"), 10);
    EXPECT_EQ(row.integer("DownloaderHeight"), 200);
    EXPECT_EQ(row.integer("DownloaderWidth"), 739);
    EXPECT_FALSE(d->db.inTransaction());

    // A top of 0 is not saved, so the stored top stays 70.
    d->setGeometry(10, 0, 739, 200);
    d->SaveSize();
    EXPECT_EQ(conn.first("Select DownloaderTop from Settings").integer("DownloaderTop"), 70);

    d->setGeometry(12, 90, 739, 200);
    // Closing saves the frame, clears DownloaderOpen and sets StopFlag.
    d->close();
    EXPECT_EQ(conn.first("Select DownloaderTop from Settings").integer("DownloaderTop"), 90);
    EXPECT_FALSE(Code::DownloaderOpen);
    EXPECT_TRUE(Code::StopFlag);
}

TEST_F(DownloaderForm, ResizingShowsOnlyTheRowsThatFitAndStepsTheScrollBar)
{
    // One server with five connections gives rows 0 to 4.
    addServer("A", 5);
    Downloader* d = shown();

    struct Case {
        int area;
        int visible;
        bool scrollEnabled;
        int shownRows;
    };
    // The number of visible rows is the area height / 20 rounded down: 131 → 6, 46 → 2, 66 → 3.
    // The rows shown are the fewer of that count and 5, and the scroll bar is enabled only when
    // rows are left out.
    const Case cases[] = {{131, 6, false, 5}, {46, 2, true, 2}, {66, 3, true, 3}};
    for (const Case& c : cases) {
        setAreaHeight(d, c.area);
        ASSERT_EQ(d->ServersCanvas->height(), c.area);
        EXPECT_EQ(d->ServerRowsVisible, c.visible) << c.area;
        EXPECT_EQ(d->ScrollH->isEnabled(), c.scrollEnabled) << c.area;
        EXPECT_EQ(d->ScrollH->pageStep(), (c.visible - 1) * 20) << c.area;
        for (int i = 0; i < 5; ++i) {
            const bool expect = i < c.shownRows;
            EXPECT_EQ(!d->Bar[i]->isHidden(), expect) << c.area << " row " << i;
            EXPECT_EQ(!d->boxOn[i]->isHidden(), expect) << c.area << " row " << i;
            EXPECT_EQ(!d->stFilename[i]->isHidden(), expect) << c.area << " row " << i;
        }
    }
    // The scroll bar stays hidden from the opening on.
    EXPECT_TRUE(d->ScrollH->isHidden());
    EXPECT_EQ(d->ScrollH->maximum(), 80);

    // Scrolling moves the rows but does not change which are shown.
    setAreaHeight(d, 46);
    // Scrolled down one row, row 1 moves to y 20, but row 2 stays hidden because the area height
    // alone decides which rows are shown.
    d->ScrollH->setValue(20);
    EXPECT_EQ(d->ServersCanvasScrollY, 20);
    EXPECT_EQ(inWindow(d, d->stServerName[1]).top(), 20);
    EXPECT_TRUE(d->stServerName[2]->isHidden());
}

TEST_F(DownloaderForm, GrowingTheWindowWidensTheAreaAndMovesTheRightHandButtons)
{
    addServer("A", 2);
    Downloader* d = shown();
    // Positions are taken before the window grows by 50 wide and 30 high.
    const QRect area = d->ServersCanvas->geometry();
    const QRect file0 = d->stFilename[0]->geometry();
    const QRect file1 = d->stFilename[1]->geometry();
    const QRect start = d->pbStart->geometry();
    const QRect help = d->pbHelp->geometry();
    const QRect left = d->stTimeLeft->geometry();
    d->resize(d->width() + 50, d->height() + 30);
    QApplication::processEvents();
    EXPECT_EQ(d->ServersCanvas->width(), area.width() + 50);
    EXPECT_EQ(d->ServersCanvas->height(), area.height() + 30);
    EXPECT_EQ(d->stFilename[0]->width(), file0.width() + 50);
    EXPECT_EQ(d->stFilename[1]->width(), file1.width() + 50);
    // Start moves with the bottom-right corner; Help and the time left move only down; the
    // headings stay 3 px from the top.
    EXPECT_EQ(d->pbStart->geometry().topLeft(), start.topLeft() + QPoint(50, 30));
    EXPECT_EQ(d->pbHelp->geometry().topLeft(), help.topLeft() + QPoint(0, 30));
    EXPECT_EQ(d->stTimeLeft->geometry().topLeft(), left.topLeft() + QPoint(0, 30));
    EXPECT_EQ(d->StaticText1->geometry().top(), 3);
}

TEST_F(DownloaderForm, TheDisplayAdjustmentsPutTheButtonsAndLabelsInPlace)
{
    addServer("A", 2);
    Downloader* d = shown();
    // The body is set to exactly 739 × 115, the size the expected rects below assume.
    d->resize(d->width() - d->body()->width() + 739, d->height() - d->body()->height() + 115);
    QApplication::processEvents();
    const std::pair<QWidget*, QRect> expected[] = {
        {d->pbHelp, QRect(6, 81, 62, 20)},         {d->pbCheck, QRect(538, 81, 62, 20)},
        {d->pbStart, QRect(604, 81, 62, 20)},      {d->pbStop, QRect(670, 81, 62, 20)},
        {d->StaticText7, QRect(69, 85, 108, 16)},  {d->stTimeLeft, QRect(182, 85, 53, 16)},
        {d->StaticText6, QRect(229, 85, 141, 16)}, {d->stOverAllSpeed, QRect(373, 85, 70, 16)},
        {d->stSpeed[0], QRect(384, 20, 34, 20)},   {d->stSpeed[1], QRect(384, 40, 34, 20)},
    };
    for (const auto& [w, rect] : expected)
        EXPECT_EQ(inWindow(d, w), rect) << w->objectName().toStdString() << " " << w->metaObject()->className();
    // The buttons take the system face; Help keeps its bold one.
    EXPECT_TRUE(d->pbHelp->font().bold());
    for (QPushButton* b : {d->pbCheck, d->pbStart, d->pbStop}) {
        EXPECT_FALSE(b->font().bold()) << b->text().toStdString();
        EXPECT_EQ(b->font().pixelSize(), d->pbHelp->font().pixelSize());
        EXPECT_EQ(b->font().pointSize(), d->pbHelp->font().pointSize());
    }
}

TEST_F(DownloaderForm, FirstRunBlinksStartUntilCheckIsPressedAndStartTakesEveryClick)
{
    using platform::Attention::emphasised;
    Code::FirstRun = true;
    Downloader* d = shown();
    ASSERT_TRUE(d->FirstRunTimer->isActive());
    const QImage plain = lookOf(d->pbStart);
    // Each tick toggles Start's emphasis, on at odd ticks and off at even ones; its look differs
    // from the plain one only while on, and it keeps its text and stays drawn on top.
    for (int tick = 1; tick <= 4; ++tick) {
        SCOPED_TRACE(tick);
        d->FirstRunTimer_Action();
        const bool on = tick % 2 == 1;
        EXPECT_EQ(emphasised(d->pbStart), on);
        EXPECT_EQ(lookOf(d->pbStart) != plain, on);
        EXPECT_TRUE(drawnAndOnTop(d->pbStart));
        EXPECT_EQ(d->pbStart->text(), "Start");
    }

    // Start's handler answers a click in either phase; with nothing queued
    // it says so and the blink goes on.
    for (int tick = 1; tick <= 2; ++tick) {
        SCOPED_TRACE(tick);
        d->FirstRunTimer_Action();
        d->pbStart->setEnabled(true);  // as a queue with files leaves it
        dialogs().clear();
        // With nothing queued, the click shows the import hint and the blink keeps running.
        EXPECT_TRUE(clickReaches(d->pbStart));
        EXPECT_EQ(dialogs().messages,
                  QStringList{"Nothing to download. Click the Import button on the Queue window to import an NZB file."});
        EXPECT_TRUE(d->FirstRunTimer->isActive());
    }

    d->FirstRunTimer_Action();
    ASSERT_TRUE(emphasised(d->pbStart));
    // Pressing Check stops the blink and leaves Start plain, even when pressed while Start is
    // emphasised.
    d->pbCheck_Action();
    EXPECT_FALSE(d->FirstRunTimer->isActive());
    EXPECT_FALSE(emphasised(d->pbStart));
    EXPECT_TRUE(drawnAndOnTop(d->pbStart));
    delete d;

    Code::FirstRun = false;
    // Without FirstRun a new window starts no blink.
    EXPECT_FALSE(downloader()->FirstRunTimer->isActive());
}

TEST_F(DownloaderForm, HelpOpensTheDownloaderPageAndActivationRedrawsLater)
{
    Downloader* d = downloader();
    // Help opens the downloader page in the browser.
    d->pbHelp->click();
    EXPECT_EQ(desktop().urls, QStringList{MakerPage("/usenet/quorvane/downloader?source=Quorvane")});
    d->tRefresh->stop();
    // Activation and deactivation each start the refresh timer, as a single shot, so the redraw
    // comes after the event.
    d->Event_Activate();
    EXPECT_TRUE(d->tRefresh->isActive());
    EXPECT_TRUE(d->tRefresh->isSingleShot());
    d->tRefresh->stop();
    d->Event_Deactivate();
    EXPECT_TRUE(d->tRefresh->isActive());
}
