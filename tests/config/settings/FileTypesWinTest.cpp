/*
 * Tests the file-types window against the global database by driving it through button actions,
 * clicks and key presses, then checking the tree list, the three edit fields, the button states
 * and the stored rows. The fixture restarts the app, clears the recorded dialogs and opened URLs,
 * and lowers the type-reload flag. A test may seed the FileTypes table before open() fetches the
 * window. The query helpers open a fresh connection for each call, so checks read what the window
 * committed rather than its own view. Button states are compared as (Save, Cancel, Make New Type)
 * triples against two named patterns.
 */
#include "config/settings/FileTypesWin.h"

#include "core/Code.h"
#include "db/Database.h"
#include "support/AppFixture.h"
#include "Printers.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

const QString kSite = QStringLiteral("https://www.quorvane64.example/");

class FileTypesWindow : public ::testing::Test {
protected:
    // startApp runs first, and the recorders are cleared after it, so nothing recorded during
    // startup counts against a test. The reload flag is lowered so each test can see whether the
    // window raised it.
    void SetUp() override
    {
        startApp();
        dialogs().clear();
        desktop().clear();
        Code::NeedToLoadTypes = false;
    }
    // This is kept out of SetUp so a test can reseed the table, or point fGlobalDB at another
    // file, before the window reads anything.
    void open() { w = FileTypesWin::instance(); }
    // Replaces the seeded types before the window opens.
    void seed(const QStringList& names)
    {
        // The table is emptied first so only the given names exist. Each Ext is the lowercased
        // name, e.g. "RAR" gives "rar", which later expectations such as {"RAR", "rar", ""} rely
        // on.
        exec("Delete from FileTypes");
        for (const QString& n : names)
            exec("Insert into FileTypes (Name, Ext) values (?, ?)", {n, n.toLower()});
    }
    // ASSERT inside a void helper returns only from the helper, not from the calling test. On
    // failure the connection's error text is printed.
    void exec(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        db::Database conn;
        ASSERT_TRUE(conn.open(Code::fGlobalDB));
        ASSERT_TRUE(conn.exec(sql, values)) << conn.error().toStdString();
    }
    // This uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed
    // open is recorded, and the query still runs.
    db::Rows rows(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        db::Database conn;
        EXPECT_TRUE(conn.open(Code::fGlobalDB));
        return conn.query(sql, values);
    }
    // Reads column 0 of every top-level item, in display order.
    QStringList listNames() const
    {
        QStringList names;
        for (int i = 0; i < w->TypesList->topLevelItemCount(); ++i)
            names << w->TypesList->topLevelItem(i)->text(0);
        return names;
    }
    QTreeWidgetItem* item(int i) const { return w->TypesList->topLevelItem(i); }
    // Gives -1 when nothing is selected, otherwise the top-level index of the first selected item.
    int selectedIndex() const
    {
        const auto sel = w->TypesList->selectedItems();
        return sel.isEmpty() ? -1 : w->TypesList->indexOfTopLevelItem(sel.first());
    }
    // Setting the current item is enough for the window to load that row into the fields, as the
    // tests below rely on.
    void select(int i) { w->TypesList->setCurrentItem(item(i)); }
    QStringList fields() const { return {w->efName->text(), w->efExt->text(), w->efNote->text()}; }
    // This is not the negation of fieldsDisabled(): a mix of enabled and disabled fields fails
    // both checks.
    bool fieldsEnabled() const
    {
        return w->efName->isEnabled() && w->efExt->isEnabled() && w->efNote->isEnabled();
    }
    bool fieldsDisabled() const
    {
        return !w->efName->isEnabled() && !w->efExt->isEnabled() && !w->efNote->isEnabled();
    }
    // Save, Cancel, Make New Type enabled.
    std::tuple<bool, bool, bool> buttons() const
    {
        return {w->pbSaveChanges->isEnabled(), w->pbCancel->isEnabled(), w->pbMakeNewType->isEnabled()};
    }
    // kShown is the idle pattern: nothing to save or cancel, and a new type may be made. kEditing
    // is the unsaved-edits pattern: Save and Cancel are on, and Make New Type is off.
    static constexpr std::tuple<bool, bool, bool> kShown{false, false, true};
    static constexpr std::tuple<bool, bool, bool> kEditing{true, true, false};

    // This stays null until open() runs, which the delete test checks before closing a previous
    // window.
    FileTypesWin* w = nullptr;
};

TEST_F(FileTypesWindow, OpensOnTheSortedTypesWithNothingSelected)
{
    open();
    QStringList expected;
    QStringList ids;
    // Uses the table the app starts with, not a seeded one, sorted by name as the list is expected
    // to be.
    for (const db::Row& r : rows("Select * from FileTypes Order by Name")) {
        expected << r.text("Name");
        ids << QString::number(r.integer("ID"));
    }
    // Asserted so that an empty table cannot let the list comparisons below pass vacuously.
    ASSERT_EQ(expected.size(), 31);
    EXPECT_EQ(listNames(), expected);
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ(item(i)->data(0, FileTypesWin::IdRole).toString(), ids[i]);
    EXPECT_EQ(w->TypesList->headerItem()->text(0), "File Types");
    EXPECT_EQ(w->TypesList->columnWidth(0), 135);
    EXPECT_EQ(w->windowTitle(), "File Types");
    EXPECT_EQ(selectedIndex(), -1);
    EXPECT_EQ(fields(), QStringList({"", "", ""}));
    EXPECT_TRUE(fieldsDisabled());
    EXPECT_EQ(buttons(), kShown);
    // This caption comes from opening the window. Clearing a selection later gives an empty
    // extension instead (see the end of the next test).
    EXPECT_EQ(w->pbWhat->text(), "What is a RAR file?");
    EXPECT_EQ(w->pbWhat->y(), 48);
    EXPECT_TRUE(w->pbHelp->font().bold());
    EXPECT_TRUE(dialogs().messages.isEmpty());

    // Both pages are recorded in click order. With nothing selected, the extension page is the rar
    // one.
    w->pbWhat->click();
    w->pbHelp->click();
    EXPECT_EQ(desktop().urls,
              QStringList({kSite + "faq/rar.html", kSite + "usenet/quorvane/file-types?source=Quorvane"}));
}

TEST_F(FileTypesWindow, SelectionLoadsATypeAndEditsAreTrackedUntilDropped)
{
    seed({"AVI", "PAR", "RAR"});
    // An extension with asterisks and a note are set so the test can see that both load verbatim,
    // and that the caption uses the loaded extension.
    exec("Update FileTypes Set Ext='p**', Note='parity' where Name='PAR'");
    open();
    select(1);
    EXPECT_EQ(fields(), QStringList({"PAR", "p**", "parity"}));
    EXPECT_TRUE(fieldsEnabled());
    EXPECT_EQ(buttons(), kShown);
    EXPECT_EQ(w->pbWhat->text(), "What is a p** file?");

    // For each field in turn, Cancel returns to idle and one keystroke must switch to editing, so
    // every field is tracked, not just the first. Only the note keeps its "x", because no Cancel
    // follows its keystroke.
    for (QLineEdit* field : {w->efName, w->efExt, w->efNote}) {
        w->pbCancel_Action();
        ASSERT_EQ(buttons(), kShown);
        QTest::keyClicks(field, "x");
        EXPECT_EQ(buttons(), kEditing);
    }
    EXPECT_EQ(fields(), QStringList({"PAR", "p**", "parityx"}));
    w->pbCancel->click();
    EXPECT_EQ(fields(), QStringList({"PAR", "p**", "parity"}));
    EXPECT_EQ(buttons(), kShown);

    // Another selection drops the edits without a question.
    w->efName->setText("Changed");
    // Switching rows reloads the fields from the newly selected row. The edited name never reaches
    // the table.
    select(2);
    EXPECT_EQ(fields(), QStringList({"RAR", "rar", ""}));
    EXPECT_EQ(buttons(), kShown);
    EXPECT_TRUE(dialogs().messages.isEmpty());
    EXPECT_EQ(rows("Select * from FileTypes where Name='Changed'").size(), 0u);

    w->TypesList->clearSelection();
    EXPECT_EQ(fields(), QStringList({"", "", ""}));
    EXPECT_TRUE(fieldsDisabled());
    // An empty extension leaves two spaces in the caption.
    EXPECT_EQ(w->pbWhat->text(), "What is a  file?");
}

TEST_F(FileTypesWindow, SaveRefusesBadNamesAndEmptyExtensions)
{
    seed({"AVI"});
    open();
    // The window is shown so that focus moves made by a refused save can be observed.
    w->show();
    select(0);
    struct Case {
        QString name, ext, message;
        // The first rule broken decides the message. A blank name is reported before a missing
        // extension, even with "it's". In "a'b|c" the | is reported rather than the ', and in "say
        // \"hi\"'" the " is reported rather than the '. The ] in "x]y[" is not refused.
        bool focusOnName;
    } cases[] = {
        {"", "", "The name cannot be blank.", true},
        {"", "avi", "The name cannot be blank.", true},
        {"a'b|c", "x", "Sorry, the name can not contain a |. Please remove it.", true},
        {"x]y[", "x", "Sorry, the name can not contain a [. Please remove it.", true},
        {"say \"hi\"'", "x", "Sorry, the name can not contain a \". Please remove it.", true},
        {"it's", "", "Sorry, the name can not contain a '. Please remove it.", true},
        {"Video", "", "Please enter an extension", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " / " + c.ext.toStdString());
        dialogs().clear();
        w->efName->setText(c.name);
        w->efExt->setText(c.ext);
        w->pbSaveChanges->click();
        EXPECT_EQ(dialogs().messages, QStringList{c.message});
        EXPECT_EQ(w->focusWidget(), c.focusOnName ? w->efName : w->efExt);
        EXPECT_EQ(buttons(), kEditing);
        // Every refused save leaves the stored row and the list unchanged, keeps the editing state
        // and does not raise the reload flag.
        EXPECT_EQ(rows("Select * from FileTypes where Name='AVI' and Ext='avi'").size(), 1u);
        EXPECT_EQ(listNames(), QStringList{"AVI"});
        EXPECT_FALSE(Code::NeedToLoadTypes);
    }
    // A name of blanks passes.
    dialogs().clear();
    // Three spaces do not count as blank, so the blank check does not trim.
    w->efName->setText("   ");
    w->efExt->setText("x");
    w->pbSaveChanges_Action();
    EXPECT_TRUE(dialogs().messages.isEmpty());
    EXPECT_EQ(listNames(), QStringList{"   "});
}

TEST_F(FileTypesWindow, SaveStoresTheExtensionLowerCasedAndRenamesTheRowInPlace)
{
    seed({"AVI", "MKV", "RAR"});
    open();
    select(1);
    const QString id = item(1)->data(0, FileTypesWin::IdRole).toString();
    w->efName->setText("Zebra video");
    // An uppercase extension is stored lowercased, even though it duplicates the first row's
    // "avi".
    w->efExt->setText("AVI");
    w->efNote->setText("it's \"quoted\"; Drop Table FileTypes");
    w->pbSaveChanges->click();

    EXPECT_TRUE(dialogs().messages.isEmpty());
    const db::Rows stored = rows("Select * from FileTypes where ID=?", {id});
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].text("Name"), "Zebra video");
    EXPECT_EQ(stored[0].text("Ext"), "avi");
    // Quotes, a semicolon and SQL words are stored verbatim, and the table still has three rows
    // afterwards.
    EXPECT_EQ(stored[0].text("Note"), "it's \"quoted\"; Drop Table FileTypes");
    // The renamed row keeps index 1 rather than being re-sorted. The field keeps the typed "AVI",
    // while the caption still names the extension loaded at selection.
    EXPECT_EQ(listNames(), QStringList({"AVI", "Zebra video", "RAR"}));
    EXPECT_EQ(selectedIndex(), 1);
    EXPECT_EQ(w->efExt->text(), "AVI");
    EXPECT_EQ(w->pbWhat->text(), "What is a mkv file?");
    EXPECT_EQ(buttons(), kShown);
    EXPECT_TRUE(Code::NeedToLoadTypes);
    EXPECT_EQ(rows("Select * from FileTypes").size(), 3u);
}

TEST_F(FileTypesWindow, MakeNewTypeAppendsAndSelectsAnUnsavedType)
{
    seed({"AVI", "ZIP"});
    open();
    select(0);
    w->pbMakeNewType->click();
    w->pbMakeNewType->click();
    // Each click inserts a row at once. Duplicate names are allowed, and new rows are appended
    // unsorted.
    EXPECT_EQ(listNames(), QStringList({"AVI", "ZIP", "New Type", "New Type"}));
    EXPECT_EQ(selectedIndex(), 3);
    EXPECT_EQ(fields(), QStringList({"New Type", "", ""}));
    EXPECT_TRUE(fieldsEnabled());
    EXPECT_EQ(buttons(), kShown);
    EXPECT_EQ(w->pbWhat->text(), "What is a  file?");
    // Making a row does not raise the reload flag; only the later successful save does.
    EXPECT_FALSE(Code::NeedToLoadTypes);
    const db::Rows made = rows("Select * from FileTypes where Name='New Type' Order by ID");
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1].text("Ext"), "");
    // The item added last carries the ID of the newest stored row.
    EXPECT_EQ(QString::number(made[1].integer("ID")), item(3)->data(0, FileTypesWin::IdRole).toString());

    w->efNote->setText("no extension yet");
    w->pbSaveChanges_Action();
    EXPECT_EQ(dialogs().messages, QStringList{"Please enter an extension"});
    w->efExt->setText("Q**");
    // "Q**" is refused while the extension is empty, then stored as "q**".
    w->pbSaveChanges_Action();
    EXPECT_EQ(rows("Select * from FileTypes where Ext='q**'").size(), 1u);
    EXPECT_TRUE(Code::NeedToLoadTypes);
}

TEST_F(FileTypesWindow, DeleteSelectsTheRowThatTakesTheDeletedPlace)
{
    struct Case {
        int selected;
        QStringList left;
        int selectedAfter;
    } cases[] = {
        {0, {"B", "C", "D"}, 0},
        {3, {"A", "B", "C"}, 2},
        {1, {"A", "C", "D"}, 1},
        {2, {"A", "B", "D"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        // Closing the window and flushing deferred deletes destroys the previous case's window
        // before the table is reseeded and reopened.
        if (w)
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        seed({"A", "B", "C", "D"});
        // This is reset per case because every successful delete raises the flag.
        Code::NeedToLoadTypes = false;
        dialogs().clear();
        open();
        select(c.selected);
        const QString name = item(c.selected)->text(0);
        // The unsaved note is dropped. The row shown after deletion has an empty note.
        w->efNote->setText("unsaved");
        w->pbDelete->click();
        EXPECT_EQ(dialogs().messages, QStringList{"Delete " + name + "?"});
        // The question is asked once, as a caution.
        EXPECT_EQ(dialogs().cautions, dialogs().messages);
        EXPECT_EQ(dialogs().titles, QStringList{"Quorvane"});
        EXPECT_EQ(listNames(), c.left);
        EXPECT_EQ(selectedIndex(), c.selectedAfter);
        const QString shown = c.left[c.selectedAfter];
        // For example, selecting 0 leaves {"B", "C", "D"}, and the fields show "B", "b" and "".
        EXPECT_EQ(fields(), QStringList({shown, shown.toLower(), ""}));
        EXPECT_EQ(buttons(), kShown);
        EXPECT_TRUE(Code::NeedToLoadTypes);
        EXPECT_EQ(rows("Select * from FileTypes where Name=?", {name}).size(), 0u);
        EXPECT_EQ(rows("Select * from FileTypes").size(), 3u);
    }
}

TEST_F(FileTypesWindow, DeleteAsksFirstAndNeedsASelection)
{
    seed({"A", "B"});
    open();
    // Other tests delete without setting an answer. Here, answering no leaves the list, the
    // selection, the table and the flag as they were.
    w->pbDelete->click();  // nothing selected: no question, no change
    EXPECT_TRUE(dialogs().messages.isEmpty());
    EXPECT_EQ(listNames(), QStringList({"A", "B"}));

    select(1);
    dialogs().answers = {false};
    w->pbDelete_Action();
    EXPECT_EQ(dialogs().messages, QStringList{"Delete B?"});
    EXPECT_EQ(listNames(), QStringList({"A", "B"}));
    EXPECT_EQ(selectedIndex(), 1);
    EXPECT_EQ(rows("Select * from FileTypes").size(), 2u);
    EXPECT_FALSE(Code::NeedToLoadTypes);
}

TEST_F(FileTypesWindow, DeletingTheLastTypeLeavesNothingToSave)
{
    seed({"Only"});
    open();
    select(0);
    w->pbDelete_Action();
    EXPECT_TRUE(listNames().isEmpty());
    EXPECT_EQ(fields(), QStringList({"", "", ""}));
    EXPECT_TRUE(fieldsDisabled());
    EXPECT_EQ(buttons(), kShown);
    EXPECT_TRUE(rows("Select * from FileTypes").empty());

    dialogs().clear();
    w->pbDelete_Action();
    // With an empty list, Delete reports instead of asking.
    EXPECT_EQ(dialogs().messages, QStringList{"There are no types to delete."});
    w->pbSaveChanges_Action();  // no row to save into: nothing happens
    EXPECT_EQ(dialogs().messages.size(), 1);
    EXPECT_TRUE(rows("Select * from FileTypes").empty());
}

TEST_F(FileTypesWindow, ExtensionPageFollowsTheTypedExtension)
{
    seed({"RAR"});
    open();
    select(0);
    const std::pair<const char*, const char*> cases[] = {
        {"R**", "faq/r--.html"}, {"p**", "faq/p--.html"}, {"", "faq/rar.html"},
        {"Mp4", "faq/mp4.html"}, {"a/../b?c#d", "faq/a%2F..%2Fb%3Fc%23d.html"},
    };
    for (const auto& [ext, page] : cases) {
        desktop().clear();
        w->efExt->setText(ext);
        w->pbWhat_Action();
        EXPECT_EQ(desktop().urls, QStringList{kSite + page}) << ext;
    }
    EXPECT_EQ(w->pbWhat->text(), "What is a rar file?");  // the caption names the loaded one
}

TEST_F(FileTypesWindow, FailedWritesAreReportedAndChangeNothing)
{
    seed({"A", "B"});
    // These triggers make every update, delete and insert on FileTypes abort.
    exec("Create Trigger NoUpdate Before Update On FileTypes Begin Select Raise(Abort, 'refused'); End");
    exec("Create Trigger NoDelete Before Delete On FileTypes Begin Select Raise(Abort, 'refused'); End");
    exec("Create Trigger NoInsert Before Insert On FileTypes Begin Select Raise(Abort, 'refused'); End");
    open();
    select(0);
    w->efName->setText("Renamed");
    w->pbSaveChanges_Action();
    w->pbCancel_Action();
    w->pbDelete_Action();
    w->pbMakeNewType_Action();
    const QString failed = "Can't write to the Quorvane-64.sqlite database file.";
    // Save, Delete (after its question) and Make New Type each report the failed write. Cancel
    // writes nothing, so it adds no message.
    EXPECT_EQ(dialogs().messages, QStringList({failed, "Delete A?", failed, failed}));
    EXPECT_EQ(listNames(), QStringList({"A", "B"}));
    EXPECT_EQ(selectedIndex(), 0);
    EXPECT_FALSE(Code::NeedToLoadTypes);
}

TEST_F(FileTypesWindow, WithoutADatabaseTheListStaysEmpty)
{
    // A path to a file that does not exist, so opening the database fails.
    Code::fGlobalDB = testHome() + "/missing.sqlite";
    open();
    EXPECT_EQ(dialogs().messages, QStringList{"Can't open Quorvane-64.sqlite database file."});
    EXPECT_TRUE(listNames().isEmpty());
    w->pbMakeNewType_Action();
    w->pbDelete_Action();
    // Make New Type reports the failed open again. Delete, with an empty list, only says there is
    // nothing to delete.
    EXPECT_EQ(dialogs().messages, QStringList({"Can't open Quorvane-64.sqlite database file.",
                                               "Can't open Quorvane-64.sqlite database file.",
                                               "There are no types to delete."}));
    EXPECT_TRUE(listNames().isEmpty());
}

TEST_F(FileTypesWindow, TheListGrowsAndTheRestKeepsToTheRightEdge)
{
    open();
    w->show();
    const QSize body = w->body()->size();
    const int saveRight = body.width() - w->pbSaveChanges->geometry().right();
    const QRect list = w->TypesList->geometry();
    w->resize(w->width() + 100, w->height() + 40);
    // Events are processed so the resize and layout are applied before the geometry is read.
    QApplication::processEvents();
    // The list takes all the growth in both directions. Save stays the same distance from the
    // right edge, Save and What keep their vertical places, and Label1 shifts right by the added
    // width.
    EXPECT_EQ(w->body()->width(), body.width() + 100);
    EXPECT_EQ(w->TypesList->width(), list.width() + 100);
    EXPECT_EQ(w->TypesList->height(), list.height() + 40);
    EXPECT_EQ(w->body()->width() - w->pbSaveChanges->geometry().right(), saveRight);
    EXPECT_EQ(w->pbSaveChanges->y(), 137);
    EXPECT_EQ(w->pbWhat->y(), 48);
    EXPECT_EQ(w->Label1->x(), 216 + 100);
    EXPECT_EQ(w->body()->minimumSize(), QSize(562, 175));
}

TEST_F(FileTypesWindow, EscapePressesCancelWhileThereAreEdits)
{
    seed({"A"});
    open();
    w->show();
    // The window is activated and focused so that the key events reach the field.
    QApplication::setActiveWindow(w);
    select(0);
    w->efName->setFocus();
    QTest::keyClicks(w->efName, "bc");
    ASSERT_EQ(buttons(), kEditing);
    // While edits are pending, Escape acts as Cancel and reloads the row.
    QTest::keyClick(w->efName, Qt::Key_Escape);
    EXPECT_EQ(fields(), QStringList({"A", "a", ""}));
    EXPECT_EQ(buttons(), kShown);
}

}  // namespace
