/*
 * Checks the Move Job manager window, which `MoveJob::instance()` opens over the Settings_MoveJob
 * row and the job table of the fixture's database. It covers the layout of a first opening, limits
 * on the stored geometry, and saving geometry and column widths on resize and close. It also
 * covers the controls locked during a download run and the Cut, Copy and Paste menu of the two
 * fields. Tests close the window and flush deferred deletes before `instance()` is called again,
 * so the next opening builds a fresh window from what the table holds.
 */
#include "platform/Window.h"
#include "MoveFixtures.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

using namespace movefix;

namespace {

class MoveJobWindow : public MoveFixture {
protected:
    // The seven controls that `DisableScreen` turns off and `EnableScreen` turns back on; a first
    // opening must show each of them enabled.
    QList<QWidget*> editingControls(MoveJob* w)
    {
        return {w->efFolder, w->efName, w->pbCopyFiles, w->pbDelete, w->pbDeleteFiles, w->pbMakeNew,
                w->pbSelectDownloads};
    }
    // Queries again on every call, so each check sees what the window has written since the last
    // one.
    db::Row stored() { return conn.first("Select * from Settings_MoveJob"); }
};

}  // namespace

TEST_F(MoveJobWindow, FirstOpeningShowsTheSeededFormEmpty)
{
    MoveJob* w = MoveJob::instance();
    EXPECT_EQ(w->windowTitle(), "Move Job Manager");
    EXPECT_EQ(w->geometry(), QRect(90, 90, 640, 480));
    EXPECT_EQ(w->JobList->columnWidth(0), 161);
    EXPECT_EQ(w->JobList->columnWidth(1), 50);
    EXPECT_EQ(w->FilesList->columnWidth(0), 541);
    EXPECT_EQ(w->JobList->headerItem()->text(0), "Name");
    EXPECT_EQ(w->JobList->headerItem()->text(1), "State");
    EXPECT_EQ(w->FilesList->headerItem()->text(0), "File");
    EXPECT_TRUE(w->JobList->isColumnHidden(2));
    EXPECT_EQ(w->JobList->topLevelItemCount(), 0);
    EXPECT_EQ(w->FilesList->topLevelItemCount(), 0);
    EXPECT_TRUE(w->efName->text().isEmpty() && w->efFolder->toPlainText().isEmpty());
    for (QWidget* c : editingControls(w))
        EXPECT_TRUE(c->isEnabled()) << c->metaObject()->className();
    EXPECT_FALSE(w->pbSaveChanges->isEnabled());
    EXPECT_FALSE(w->pbCancel->isEnabled());
    EXPECT_TRUE(w->DoneLoading);
    EXPECT_TRUE(Code::MoveJobOpen);
    // The adjusted places of the buttons and the file list.
    EXPECT_EQ(w->pbCancel->geometry(), QRect(555, 216, 65, 24));
    EXPECT_EQ(w->pbSaveChanges->geometry(), QRect(555, 250, 65, 24));
    EXPECT_EQ(w->pbCopyFiles->geometry().topLeft(), QPoint(13, 450));
    EXPECT_EQ(w->pbDeleteFiles->geometry().topLeft(), QPoint(162, 450));
    EXPECT_EQ(w->pbHelp->geometry().topLeft(), QPoint(519, 450));
    EXPECT_EQ(w->FilesList->geometry(), QRect(20, 303, 600, 139));
    EXPECT_EQ(w->pbDeleteFiles->toolTip(), "Delete the selected files from the job.");

    // `desktop()` records the URLs opened; clearing it first means the count of one is the help
    // link alone.
    desktop().clear();
    w->pbHelp_Action();
    ASSERT_EQ(desktop().urls.size(), 1) << desktop().urls.join(" ").toStdString();
    EXPECT_TRUE(desktop().urls[0].startsWith("https://"));
}

// Stored values below the minimum are raised; large ones are applied as
// they are.
TEST_F(MoveJobWindow, StoredGeometryIsBoundedFromBelowAndByTheScreen)
{
    platform::setScreenArea(QRect(0, 0, 1366, 768));
    struct Case {
        int top, left, height, width;
        QRect expected;
    };
    // With a 1366 by 768 screen, the first case raises width 500 to 600, height 300 to 440 and
    // left -20 to 10. The third case brings left 4000 and top 3000 back to 0 and 38, and cuts the
    // size to 1366 by 768 - 38 - 4 = 726.
    const Case cases[] = {
        {0, -20, 300, 500, QRect(10, 70, 600, 440)},
        {1, 0, 440, 600, QRect(0, 38, 600, 440)},  // down far enough for the title bar
        {3000, 4000, 2500, 3500, QRect(0, 38, 1366, 768 - 38 - 4)},  // back on the screen, made to fit
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(conn.exec("Update Settings_MoveJob Set Top=?, Left=?, Height=?, Width=?",
                              {c.top, c.left, c.height, c.width}));
        MoveJob* w = MoveJob::instance();
        EXPECT_EQ(w->geometry(), c.expected) << c.top;
        // The controls follow the size: the file list keeps its margins.
        EXPECT_EQ(w->FilesList->geometry().bottom(), c.expected.height() - 38 - 1);
        EXPECT_EQ(w->pbHelp->geometry().right(), c.expected.width() - 13 - 1);
        w->close();
        // Destroys the window now so the next `instance()` reads the row updated for the next
        // case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(MoveJobWindow, ResizingAndClosingStoreGeometryAndColumnWidths)
{
    MoveJob* w = MoveJob::instance();
    w->JobList->setColumnWidth(0, 200);
    w->FilesList->setColumnWidth(0, 300);
    EXPECT_NE(stored().text("Cols"), "200,50");  // a column alone stores nothing
    // The resize event, delivered by the following `processEvents`, writes Width, Height and both
    // column lists. Cols holds the job list's two widths joined by commas, and Cols2 holds the
    // file list's one width.
    w->resize(700, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(stored().integer("Width"), 700);
    EXPECT_EQ(stored().integer("Height"), 500);
    EXPECT_EQ(stored().text("Cols"), "200,50");
    EXPECT_EQ(stored().text("Cols2"), "300");

    w->JobList->setColumnWidth(1, 70);
    // Closing writes Top and Left as well as the changed second job column, so 44 and 33 come from
    // this geometry.
    w->setGeometry(33, 44, 700, 500);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Code::MoveJobOpen);
    EXPECT_EQ(stored().integer("Top"), 44);
    EXPECT_EQ(stored().integer("Left"), 33);
    EXPECT_EQ(stored().text("Cols"), "200,70");

    // A new window must restore every value written above: position, size and all three column
    // widths.
    w = MoveJob::instance();
    EXPECT_EQ(w->geometry(), QRect(33, 44, 700, 500));
    EXPECT_EQ(w->JobList->columnWidth(0), 200);
    EXPECT_EQ(w->JobList->columnWidth(1), 70);
    EXPECT_EQ(w->FilesList->columnWidth(0), 300);

    // A window above the top of the screen stores nothing.
    w->setGeometry(50, 0, 700, 500);
    // This width must not reach the table either, since the close that follows stores nothing.
    w->JobList->setColumnWidth(0, 99);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(stored().integer("Top"), 44);
    EXPECT_EQ(stored().text("Cols"), "200,70");
}

// During a download run the seven editing controls are off; a chosen job
// shows its files but not its name; Save and Cancel keep their state.
TEST_F(MoveJobWindow, DownloadRunLocksTheEditingControls)
{
    const qint64 a = addJob("alpha", "Waiting", folder("a"), {"a1.bin", "a2.bin"});
    addJob("beta", "Waiting", folder("b"), {"b1.bin"});
    MoveJob* w = MoveJob::instance();
    // Row 1 is beta; editing its name turns Save on, and that state has to survive the lock.
    w->JobList->setCurrentItem(w->JobList->topLevelItem(1));
    w->efName->setText("beta edited");
    ASSERT_TRUE(w->pbSaveChanges->isEnabled());

    w->DisableScreen();
    EXPECT_TRUE(w->Disabled);
    for (QWidget* c : editingControls(w))
        EXPECT_FALSE(c->isEnabled());
    EXPECT_TRUE(w->pbSaveChanges->isEnabled() && w->pbCancel->isEnabled() && w->pbHelp->isEnabled());
    EXPECT_TRUE(w->JobList->isEnabled() && w->FilesList->isEnabled());

    // Choosing alpha while locked fills the file list with alpha's files but leaves the edited
    // name in the field.
    w->JobList->setCurrentItem(w->JobList->topLevelItem(0));
    EXPECT_EQ(column(w->FilesList, 0), QStringList({"a1.bin", "a2.bin"}));
    EXPECT_EQ(w->efName->text(), "beta edited");
    EXPECT_TRUE(w->pbSaveChanges->isEnabled());

    // Cancel during the run loads the chosen job and turns its fields on.
    w->pbCancel->click();
    EXPECT_EQ(w->efName->text(), "alpha");
    EXPECT_TRUE(w->efName->isEnabled() && w->efFolder->isEnabled() && w->pbMakeNew->isEnabled());
    EXPECT_FALSE(w->pbSaveChanges->isEnabled());

    // Unlocking must restore all seven controls and leave alpha's stored state untouched.
    w->EnableScreen();
    EXPECT_FALSE(w->Disabled);
    for (QWidget* c : editingControls(w))
        EXPECT_TRUE(c->isEnabled());
    EXPECT_EQ(stateOf(a), "Waiting");
}

TEST_F(MoveJobWindow, ContextMenuCutsCopiesAndPastesInTheFields)
{
    // A job with no folder and no files, so only the name text matters below.
    addJob("New Job", "Waiting", QVariant(), {});
    MoveJob* w = MoveJob::instance();
    QMenu menu;
    EXPECT_TRUE(w->ConstructContextualMenu(&menu, 5, 5));
    QStringList items;
    for (QAction* a : menu.actions())
        items << a->text();
    EXPECT_EQ(items, QStringList({"Cut", "Copy", "Paste"}));

    w->JobList->setCurrentItem(w->JobList->topLevelItem(0));
    ASSERT_FALSE(w->pbSaveChanges->isEnabled());
    // Selects three characters from index 4, the "Job" in "New Job".
    w->efName->setSelection(4, 3);
    EXPECT_TRUE(w->efName_ContextualMenuAction("Cut"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Job");
    EXPECT_EQ(w->efName->text(), "New ");
    // A cut counts as an edit: Save and Cancel come on and Make New goes off.
    EXPECT_TRUE(w->pbSaveChanges->isEnabled() && w->pbCancel->isEnabled());
    EXPECT_FALSE(w->pbMakeNew->isEnabled());

    w->efFolder->setPlainText("/x/");
    w->efFolder->moveCursor(QTextCursor::End);
    // Pastes "Job", still on the clipboard from the cut, at the end of "/x/".
    EXPECT_TRUE(w->efFolder_ContextualMenuAction("Paste"));
    EXPECT_EQ(w->efFolder->toPlainText(), "/x/Job");
    w->efFolder->selectAll();
    EXPECT_TRUE(w->efFolder_ContextualMenuAction("Copy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "/x/Job");
    // An unknown action still reports true and changes neither field.
    EXPECT_TRUE(w->efName_ContextualMenuAction("Something else"));
    EXPECT_EQ(w->efName->text(), "New ");
}
