// The job manager windows: their form, what they load when they open, the
// files of the selected job, and the geometry kept in their settings table.

#include "platform/Window.h"
#include "JobFixture.h"

#include <QLabel>
#include <QMenuBar>
#include <QTimer>

namespace {

// Fields are in the same order as the settings columns Top, Left, Height, Width. So {80, 80, 379,
// 615} means top 80, left 80, height 379, width 615. The defaulted == compares all four.
struct Geometry {
    int top, left, height, width;
    bool operator==(const Geometry&) const = default;
};

// Lets failing Geometry comparisons and the per-case trace print readable values. Width is printed
// before height, the reverse of the field order.
std::ostream& operator<<(std::ostream& os, const Geometry& g)
{
    return os << "top " << g.top << " left " << g.left << " " << g.width << "x" << g.height;
}

// The static_cast is unchecked, so w must really be a platform::Window. A window without a menu
// bar counts 0.
int menuHeight(const QWidget* w)
{
    auto* win = static_cast<const platform::Window*>(w);
    return win->menuBar() ? win->menuBar()->sizeHint().height() : 0;
}

// Frame height minus the menu bar, which is the height the settings table holds: resizing to 400
// plus the menu height gives 400.
Geometry shown(const QWidget* w)
{
    const QRect g = w->geometry();
    return {g.top(), g.left(), g.height() - menuHeight(w), g.width()};
}

}  // namespace

TEST_P(BothManagers, AnEmptyTableOpensAnEmptyManagerThatChecksEveryMinute)
{
    const Manager& m = GetParam();
    // Checked before opening, so the later true can only come from open() and the final false from
    // close().
    ASSERT_FALSE(*m.openFlag);
    jobs::JobManager* w = m.open();
    EXPECT_TRUE(*m.openFlag);
    EXPECT_TRUE(w->DoneLoading);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QString(m.word) + " Job Manager");
    EXPECT_EQ(w->JobList->topLevelItemCount(), 0);
    EXPECT_EQ(w->FilesList->topLevelItemCount(), 0);
    EXPECT_EQ(w->JobList->headerItem()->text(0), QString(m.word) + " File");
    EXPECT_EQ(w->JobList->headerItem()->text(1), "State");
    EXPECT_EQ(w->FilesList->headerItem()->text(0), "File");
    EXPECT_EQ(w->StaticText1->text(), QString(m.word) + " Jobs:");
    EXPECT_EQ(w->StaticText2->text(), QString("Files in %1 Job Selected Above:").arg(m.word));
    EXPECT_EQ(m.deleteJobButton(w)->toolTip(), QString("Delete %1 Job.").arg(m.word));
    EXPECT_EQ(w->pbDeleteFiles->toolTip(), "Delete the selected files from the job.");
    EXPECT_TRUE(w->tCheck->isActive());
    // 60000 ms with isSingleShot false means the check repeats every minute.
    EXPECT_EQ(w->tCheck->interval(), 60000);
    EXPECT_FALSE(w->tCheck->isSingleShot());
    EXPECT_TRUE(dialogs().messages.isEmpty());

    w->close();
    EXPECT_FALSE(*m.openFlag);
}

TEST_P(BothManagers, OpensWithTheStoredJobsAndNoSelectionAndShowsTheSelectedJobsFiles)
{
    const Manager& m = GetParam();
    // The apostrophe in the name must reach the list unchanged.
    const qint64 a = addJob(m, "it's a.par2", "Complete");
    const qint64 b = addJob(m, "b.par2", "Problem");
    const qint64 empty = addJob(m, "c.par2", "Waiting");
    // Files of the two jobs are added interleaved, so the file list must filter by job while
    // keeping insertion order: b.r00 before b.r01.
    addFile(m, b, "b.r00");
    addFile(m, a, "a.r00");
    addFile(m, b, "b.r01");
    addFile(m, a, "a.r01");

    jobs::JobManager* w = m.open();
    EXPECT_EQ(rows(w->JobList), QStringList({"it's a.par2|Complete", "b.par2|Problem", "c.par2|Waiting"}));
    // Each row carries its table ID, read back through jobs::rowID, while column 2 stays hidden.
    EXPECT_EQ(jobs::rowID(w->JobList->topLevelItem(1)), QString::number(b));
    EXPECT_TRUE(w->JobList->isColumnHidden(2));
    // -1 means no row is selected after opening.
    EXPECT_EQ(jobs::selectedIndex(w->JobList), -1);
    EXPECT_EQ(w->FilesList->topLevelItemCount(), 0);

    select(w->JobList, {1});
    EXPECT_EQ(rows(w->FilesList), QStringList({"b.r00", "b.r01"}));
    select(w->JobList, {0});
    EXPECT_EQ(rows(w->FilesList), QStringList({"a.r00", "a.r01"}));
    // Clicking into the empty part: the files of the job chosen before stay.
    w->JobList->clearSelection();
    EXPECT_EQ(rows(w->FilesList), QStringList({"a.r00", "a.r01"}));
    select(w->JobList, {2});
    // A job with no files empties the list, unlike clearing the selection above.
    EXPECT_EQ(rows(w->FilesList), QStringList());
    EXPECT_EQ(jobs::rowID(w->JobList->topLevelItem(2)), QString::number(empty));
}

TEST_P(BothManagers, FreshDatabaseGivesTheSeededGeometryAndColumns)
{
    const Manager& m = GetParam();
    jobs::JobManager* w = m.open();
    // The two managers have different seeds: the Par manager opens at 80,80 and the Rar manager at
    // 85,85, with different column widths.
    const bool par = QString(m.word) == "Par";
    EXPECT_EQ(shown(w), par ? (Geometry{80, 80, 379, 615}) : (Geometry{85, 85, 379, 615}));
    EXPECT_EQ(w->JobList->columnWidth(0), par ? 460 : 161);
    EXPECT_EQ(w->JobList->columnWidth(1), par ? 90 : 60);
    EXPECT_EQ(w->FilesList->columnWidth(0), 530);
    // The twins differ a little in their form; the lists follow the width.
    EXPECT_EQ(m.copyJobButton(w)->geometry().top(), par ? 126 : 129);
    EXPECT_EQ(w->pbHelp->height(), par ? 24 : 22);
    // Each expected value is a form value shifted by the window's growth: 553 + 615 - 593 = 575
    // for the list width.
    EXPECT_EQ(w->JobList->width(), 553 + 615 - 593);
    EXPECT_EQ(w->pbHelp->geometry().left(), 504 + 615 - 593);
    EXPECT_EQ(w->pbCopyFiles->geometry().top(), 303 + 379 - 339);
}

TEST_P(BothManagers, StoredGeometryIsCorrectedAtTheTopLeftAndMinimumOnly)
{
    const Manager& m = GetParam();
    // Fixes the screen size so the corrections below do not depend on the machine.
    platform::setScreenArea(QRect(0, 0, 1366, 768));
    const struct {
        Geometry inTable, opened;
    } cases[] = {
        {{0, -1, 100, 100}, {70, 10, 287, 350}},
        {{-7, 0, 287, 350}, {70, 0, 287, 350}},
        {{5, 3, 500, 900}, {38, 3, 500, 900}},  // down far enough for the title bar
    };
    for (const auto& c : cases) {
        // No Where clause, so every row of the settings table takes the case's values before the
        // next open() reads them.
        ASSERT_TRUE(conn.exec(QString("Update %1 Set Top=?, Left=?, Height=?, Width=?").arg(m.settingsTable),
                              {c.inTable.top, c.inTable.left, c.inTable.height, c.inTable.width}));
        jobs::JobManager* w = m.open();
        EXPECT_EQ(shown(w), c.opened) << c.inTable;
        delete w;  // no close: the table keeps the case's row
    }
}

TEST_P(BothManagers, EveryResizeAndTheCloseStoreTheGeometryUnlessTheTopIsOffTheScreen)
{
    const Manager& m = GetParam();
    auto stored = [&] {
        // Reads the first settings row into a Geometry, in the same form as shown().
        const db::Row r = conn.first(QString("Select * from %1").arg(m.settingsTable));
        return Geometry{int(r.integer("Top")), int(r.integer("Left")), int(r.integer("Height")), int(r.integer("Width"))};
    };
    jobs::JobManager* w = m.open();
    w->JobList->setColumnWidth(0, 300);
    // The menu bar height is added so the height shown and stored is exactly 400.
    w->resize(700, 400 + menuHeight(w));
    // The resize is only stored once its event is delivered.
    QApplication::processEvents();
    EXPECT_EQ(stored(), shown(w));
    const db::Row cols = conn.first(QString("Select Cols, Cols2 from %1").arg(m.settingsTable));
    // Cols holds the two job-list column widths joined by a comma, and Cols2 the single file-list
    // width.
    EXPECT_EQ(cols.text("Cols"), QString("300,%1").arg(w->JobList->columnWidth(1)));
    EXPECT_EQ(cols.text("Cols2"), QString::number(w->FilesList->columnWidth(0)));

    const Geometry before = stored();
    // A top of -30 puts the title off the screen.
    w->setGeometry(40, -30, 660, 300 + menuHeight(w));
    QApplication::processEvents();
    // Guards against the window system having pulled the window back down; without this the check
    // below would prove nothing.
    ASSERT_LT(w->geometry().top(), 1);
    // Called directly as well as through the close, so neither path may store the off-screen
    // geometry.
    w->SaveSize();
    closeNow(w);
    EXPECT_EQ(stored(), before);
    EXPECT_FALSE(*m.openFlag);

    // Reopened, the manager shows what was stored; a move alone is stored
    // when it closes.
    w = m.open();
    EXPECT_EQ(shown(w), before);
    w->move(33, 44);
    QApplication::processEvents();
    const Geometry moved = shown(w);
    // The move must really change the geometry, or the stored check below could pass without
    // storing anything.
    EXPECT_NE(moved, before);
    closeNow(w);
    EXPECT_EQ(stored(), moved);
}

TEST_P(BothManagers, WithoutItsDatabaseTheManagerSaysSoAndOpensEmpty)
{
    const Manager& m = GetParam();
    addJob(m, "a.par2", "Waiting");
    // Points the global database at a file that does not exist.
    Code::fGlobalDB = testHome() + "/missing.sqlite";
    jobs::JobManager* w = m.open();
    EXPECT_EQ(dialogs().messages, QStringList({"Can't open Quorvane-64.sqlite database file."}));
    // The manager still counts as open even though it loaded nothing.
    EXPECT_TRUE(*m.openFlag);
    EXPECT_EQ(w->JobList->topLevelItemCount(), 0);

    // The buttons refuse with the same words rather than act on nothing.
    queue({{"x.par2", 1}}, {0});
    dialogs().clear();
    // With a file in the queue, making a job still stops at the same database message and adds no
    // row.
    m.makeJob(w);
    EXPECT_EQ(dialogs().messages, QStringList({"Can't open Quorvane-64.sqlite database file."}));
    EXPECT_EQ(w->JobList->topLevelItemCount(), 0);
    // Must run without the database and without failing.
    w->CheckFiles();
    w->close();
    // Neither opening nor the buttons created the missing database file.
    EXPECT_FALSE(QFile::exists(Code::fGlobalDB));
}

TEST_P(BothManagers, DownloadRunsSwitchTheJobButtonsOnlyOffAndOn)
{
    const Manager& m = GetParam();
    jobs::JobManager* w = m.open();
    const QList<QPushButton*> jobButtons{m.copyJobButton(w), w->pbCopyFiles, w->pbDeleteFiles, m.deleteJobButton(w)};
    // Called twice, then EnableScreen once below, so the switch is not a counter: one enable
    // restores every job button.
    for (int twice = 0; twice < 2; ++twice)
        w->DisableScreen();
    for (QPushButton* b : jobButtons)
        EXPECT_FALSE(b->isEnabled());
    // Help, the job list and the minute timer stay on while the job buttons are off.
    EXPECT_TRUE(w->pbHelp->isEnabled());
    EXPECT_TRUE(w->JobList->isEnabled());
    EXPECT_TRUE(w->tCheck->isActive());
    w->EnableScreen();
    for (QPushButton* b : jobButtons)
        EXPECT_TRUE(b->isEnabled());
}

TEST_P(BothManagers, HelpOpensTheManagersOwnPage)
{
    const Manager& m = GetParam();
    Code::QuorvaneHomePage = "https://example.org/";
    jobs::JobManager* w = m.open();
    desktop().clear();
    w->pbHelp->click();
    // The page name is the manager's word in lower case followed by job.html, so the Par manager
    // opens parjob.html under the help folder.
    EXPECT_EQ(desktop().urls, QStringList({QString("https://example.org/help/%1job.html").arg(QString(m.word).toLower())}));
}

// Each instance is named by its word, so the test names end in Par or Rar.
INSTANTIATE_TEST_SUITE_P(Jobs, BothManagers, ::testing::Values(kParManager, kRarManager),
                         [](const auto& info) { return std::string(info.param.word); });
