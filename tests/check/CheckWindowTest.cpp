// The Check Files window: its servers and connections, geometry, column
// widths, the Downloader's buttons and help.
#include "CheckFixture.h"

#include <QMenuBar>

namespace {

// Adds no members of its own, so these tests share the fixture's window(), loaded(), addServer()
// and conn with the other check tests and only get a suite name of their own.
class CheckWindowTest : public CheckFixture {};

// Each entry of aServers is one connection record, so a server set for three connections gives its
// name three times, in the order the window built the records.
QStringList names(CheckFiles* w)
{
    QStringList out;
    for (const NewsServerPtr& s : w->aServers)
        out << s->Name;
    return out;
}

}  // namespace

// Four rows are stored: beta with 2 connections, Alpha with 3, Zero with 0 and the inactive Off.
// The expected names show Alpha's three records ahead of beta's two although beta was added first,
// and neither Zero nor Off gets a record.
TEST_F(CheckWindowTest, EveryConnectionOfEveryActiveServerGetsARecordAndASocket)
{
    ServerRow beta;
    beta.name = "beta";
    beta.url = "news.beta.example";
    beta.port = 563;
    beta.connections = 2;
    beta.ssl = "v3";
    beta.user = "me";
    beta.password = "secret";
    addServer(beta);
    ServerRow alpha;
    alpha.name = "Alpha";
    alpha.connections = 3;
    alpha.ssl = "v9";  // unknown: no SSL
    alpha.setGroup = "n";
    addServer(alpha);
    ServerRow zero;
    zero.name = "Zero";
    zero.connections = 0;
    addServer(zero);
    ServerRow off;
    off.name = "Off";
    off.active = "n";
    addServer(off);

    CheckFiles* w = window();
    EXPECT_EQ(names(w), (QStringList{"Alpha", "Alpha", "Alpha", "beta", "beta"}));
    // TotalServers counts active rows, so Alpha, beta and Zero make 3 while Off is left out.
    EXPECT_EQ(w->TotalServers, 3);  // the row without connections counts
    // With five records iServers is 4, the last index; the next test shows -1 when there are none.
    EXPECT_EQ(w->iServers, 4);
    EXPECT_EQ(w->ActiveServers, 4);
    // One socket per record, the same count as the per-record lists checked below it.
    EXPECT_EQ(w->news.size(), 5u);
    for (std::vector<QString>* list : {&w->aNewsgroup})
        EXPECT_EQ(list->size(), 5u);
    EXPECT_EQ(w->aParts.size(), 5u);
    EXPECT_EQ(w->aDeadline.size(), 5u);

    // Index 0 is the first of Alpha's records and index 4 the last of beta's, so both servers'
    // values are read back.
    const NewsServer& a = *w->aServers[0];
    EXPECT_EQ(a.SSL, 999);
    EXPECT_FALSE(a.SetGroup);
    EXPECT_EQ(a.State, "Created");
    EXPECT_TRUE(a.Active);
    const NewsServer& b = *w->aServers[4];
    EXPECT_EQ(b.URL, "news.beta.example");
    EXPECT_EQ(b.Port, 563);
    EXPECT_EQ(b.SSL, 2);
    EXPECT_TRUE(b.SetGroup);
    EXPECT_EQ(b.Username, "me");
    EXPECT_EQ(b.Password, "secret");
}

TEST_F(CheckWindowTest, WithoutActiveServersOnlyTheFormSocketExists)
{
    CheckFiles* w = window();
    EXPECT_EQ(w->TotalServers, 0);
    EXPECT_EQ(w->iServers, -1);
    EXPECT_TRUE(w->aServers.empty());
    // Even with no records the window keeps one socket in news, the one the window itself owns.
    EXPECT_EQ(w->news.size(), 1u);
    EXPECT_EQ(w->ActiveServers, 0);
}

TEST_F(CheckWindowTest, SocketsTakeAddressPortAndSslAsTheyConnect)
{
    // A queued file gives the check something to load, so loaded() gets as far as connecting.
    queueFile("a.bin", entries("a", {1}));
    ServerRow plain;
    plain.name = "Alpha";
    plain.url = "127.0.0.1";
    // With no listener on port 1 the first record stays in Connecting, which is the state checked
    // below.
    plain.port = 1;  // nobody listens
    addServer(plain);
    ServerRow secure;
    secure.name = "Beta";
    secure.port = 2;
    secure.ssl = "v3";
    addServer(secure);

    CheckFiles* w = loaded();
    EXPECT_EQ(w->news[0]->address(), "127.0.0.1");
    EXPECT_EQ(w->news[0]->port(), 1);
    EXPECT_FALSE(w->news[0]->secure());
    EXPECT_TRUE(w->news[1]->secure());
    // "v3" gives connection type 2, the same number stored as SSL for a "v3" server in the first
    // test.
    EXPECT_EQ(w->news[1]->connectionType(), 2);
    EXPECT_EQ(w->aServers[0]->State, "Connecting");
    // The last connection's text stays until the check replaces it.
    EXPECT_EQ(w->stStatus->text(), "Logging on to Beta with SSL v3...");
}

// The stored values, traced: top 0 opens at y 70; left -5 opens at x 10; left 0 is kept as 0; a
// width of 200 grows to 320 and a height of 100 grows to 149 plus the menu bar.
TEST_F(CheckWindowTest, OpeningPlacesTheWindowFromTheStoredGeometry)
{
    struct Case {
        qint64 top, left, height, width;
        QRect expected;
    };
    const Case cases[] = {
        {0, 5, 300, 600, QRect(5, 70, 600, 300)},
        {100, -5, 300, 600, QRect(10, 100, 600, 300)},
        {100, 0, 300, 600, QRect(0, 100, 600, 300)},
        {100, 20, 100, 200, QRect(20, 100, 320, 149)},  // the smallest list, below the menu bar
    };
    for (const Case& c : cases) {
        conn.exec("Update Settings Set CheckFilesTop=?, CheckFilesLeft=?, CheckFilesHeight=?, CheckFilesWidth=?",
                  {c.top, c.left, c.height, c.width});
        QRect expected = c.expected;
        // The menu bar's height depends on the platform's style, so the smallest height is
        // completed at run time rather than written into the case.
        if (c.height < 149)
            expected.setHeight(149 + window()->menuBar()->sizeHint().height());
        EXPECT_EQ(window()->geometry(), expected) << c.top << " " << c.left << " " << c.height;
        // Deleting the window makes the next window() call build a new one that reads the Settings
        // row again.
        delete CheckFiles::existing();
    }
}

TEST_F(CheckWindowTest, UnusableStoredColumnWidthsGiveTheDefaults)
{
    // A null value, an empty text, a single number and a list with a non-number in it all fall
    // back to the default widths 287,89,152,89.
    const QVariant unusable[] = {QVariant(), QString(), QStringLiteral("5"), QStringLiteral("100,*,20,20")};
    for (const QVariant& stored : unusable) {
        conn.exec("Update Settings Set CheckFilesCols=?", {stored});
        EXPECT_EQ(window()->List->columnWidths(), "287,89,152,89") << stored.toString().toStdString();
        delete CheckFiles::existing();
    }
    conn.exec("Update Settings Set CheckFilesCols='200,60,100,70'");
    EXPECT_EQ(window()->List->columnWidths(), "200,60,100,70");
}

TEST_F(CheckWindowTest, TheListShowsItsFourHeadings)
{
    CheckFiles* w = window();
    EXPECT_EQ(w->windowTitle(), "Check Files");
    QTreeWidgetItem* h = w->List->headerItem();
    EXPECT_EQ((QStringList{h->text(0), h->text(1), h->text(2), h->text(3)}),
              (QStringList{"Filename", "Parts Needed", "Parts Found on Server(s)", "Parts Missing"}));
    EXPECT_EQ(w->stStatus->text(), "Loading files...");
    // Stop and Help stand 10 pixels left of their place in the form.
    EXPECT_EQ(w->pbStop->x(), 498 + (w->body()->width() - 640));
    EXPECT_EQ(w->pbHelp->x(), 563 + (w->body()->width() - 640));
}

// While the window is open the Downloader's Start and Check buttons stay disabled; closing the
// window is what enables them again.
TEST_F(CheckWindowTest, TheDownloadersButtonsWaitForTheWindowToClose)
{
    Downloader* d = downloader();
    CheckFiles* w = window();
    EXPECT_FALSE(d->pbStart->isEnabled());
    EXPECT_FALSE(d->pbCheck->isEnabled());
    w->close();
    EXPECT_TRUE(d->pbStart->isEnabled());
    EXPECT_TRUE(d->pbCheck->isEnabled());
}

TEST_F(CheckWindowTest, ClosingSavesGeometryAndWidths)
{
    CheckFiles* w = window();
    w->setGeometry(30, 120, 700, 400);
    w->List->setColumnWidth(0, 300);
    w->close();
    const db::Row row = conn.first("Select * from Settings");
    EXPECT_EQ(row.integer("CheckFilesTop"), 120);
    EXPECT_EQ(row.integer("CheckFilesLeft"), 30);
    EXPECT_EQ(row.integer("CheckFilesHeight"), 400);
    EXPECT_EQ(row.integer("CheckFilesWidth"), 700);
    EXPECT_TRUE(row.text("CheckFilesCols").startsWith("300,"));
}

// With the window's top at 0, SaveSize keeps the stored top of 77 and the stored widths 1,2,3,4.
TEST_F(CheckWindowTest, AWindowAtTheTopEdgeSavesNothing)
{
    conn.exec("Update Settings Set CheckFilesTop=77, CheckFilesCols='1,2,3,4'");
    CheckFiles* w = window();
    w->setGeometry(30, 0, 700, 400);
    w->SaveSize();
    const db::Row row = conn.first("Select * from Settings");
    EXPECT_EQ(row.integer("CheckFilesTop"), 77);
    EXPECT_EQ(row.text("CheckFilesCols"), "1,2,3,4");
}

TEST_F(CheckWindowTest, AnUnopenableDatabaseLeavesAnIdleWindow)
{
    downloader();  // the download window opens with a good database
    // The path is changed only while the window is built and then put back, so the rest of the
    // test and the fixture work on the real file.
    const QString real = Code::fGlobalDB;
    Code::fGlobalDB = Code::AppDataFolder + "/missing.sqlite";
    CheckFiles* w = window();
    Code::fGlobalDB = real;
    EXPECT_EQ(dialogs().messages, QStringList{"Can't open Quorvane-64.sqlite database file."});
    EXPECT_FALSE(w->LoadTimer->isActive());
    EXPECT_TRUE(w->aServers.empty());
    // Start stays disabled even though the window could not load anything.
    EXPECT_FALSE(downloader()->pbStart->isEnabled());
}

TEST_F(CheckWindowTest, AskingAgainShowsTheSameWindow)
{
    CheckFiles* w = window();
    // TotalFound is set only to mark this object; finding 5 after instance() shows the same window
    // came back without being rebuilt.
    w->TotalFound = 5;
    EXPECT_EQ(CheckFiles::instance(), w);
    EXPECT_EQ(w->TotalFound, 5);
}

TEST_F(CheckWindowTest, HelpOpensTheCheckFilesPage)
{
    // Exactly one address must have been asked for, and it must end with the check-files page.
    window()->pbHelp_Action();
    ASSERT_EQ(desktop().urls.size(), 1);
    EXPECT_TRUE(desktop().urls.front().endsWith("usenet/quorvane/check-files")) << desktop().urls.front().toStdString();
}
