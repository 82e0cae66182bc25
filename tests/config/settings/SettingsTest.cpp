/*
 * Tests the settings window, which loads the single Settings row into folder, error-limit,
 * checkbox and delete-policy controls. Edits are tracked through the Save and Cancel buttons.
 * Saving writes the row and puts the debug switch, the policy and the folders into the Code
 * globals at once; the error limits and the folder-totals switch arrive only at the next startApp.
 * SetUp restarts the app, clears the recorders and opens the window, so every test begins with it
 * open. Row reads use a fresh connection to see what was committed.
 */
#include "config/settings/Settings.h"

#include "app/Menu.h"
#include "core/Code.h"
#include "db/Database.h"
#include "support/AppFixture.h"
#include "Printers.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kSite = QStringLiteral("https://www.quorvane64.example/");

class SettingsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        startApp();
        dialogs().clear();
        desktop().clear();
        w = Settings::instance();
    }
    void TearDown() override { Code::Downloading = false; }

    // Flushing deferred deletes destroys the window, so isOpen() reports false and the next
    // instance() builds a window that reads the current row.
    void closeWindow()
    {
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(Settings::isOpen());
    }

    // The tests treat Settings as a one-row table and read its first row.
    db::Row row()
    {
        db::Database conn;
        EXPECT_TRUE(conn.open(Code::fGlobalDB));
        return conn.first(QStringLiteral("Select * from Settings"));
    }
    void exec(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        db::Database conn;
        ASSERT_TRUE(conn.open(Code::fGlobalDB));
        ASSERT_TRUE(conn.exec(sql, values)) << conn.error().toStdString();
    }
    QString makeFolder(const QString& name)
    {
        const QString path = testHome() + QStringLiteral("/") + name;
        // mkpath creates any missing parents and also succeeds when the folder already exists.
        QDir().mkpath(path);
        return path;
    }
    // Save and Cancel are expected to change together. A mixed state fails both dirty() and
    // clean().
    bool dirty() const { return w->pbSave->isEnabled() && w->pbCancel->isEnabled(); }
    bool clean() const { return !w->pbSave->isEnabled() && !w->pbCancel->isEnabled(); }
    // Gives null when none of the three buttons is checked, as after loading a policy that none of
    // them stands for.
    QRadioButton* policyButton() const
    {
        for (QRadioButton* r : {w->rbFileNo, w->rbFileTrash, w->rbFileBlowAway})
            if (r->isChecked())
                return r;
        return nullptr;
    }

    Settings* w = nullptr;
};

TEST_F(SettingsWindow, OpensOnTheStoredRowWithNothingToSave)
{
    EXPECT_EQ(w->windowTitle(), "Settings");
    EXPECT_EQ(w->TabPanel1->currentIndex(), 0);
    EXPECT_EQ(w->TabPanel1->tabText(3), "Advanced");
    EXPECT_EQ(w->pos(), QPoint(100, 100));
    // Equal minimum and maximum sizes mean the window has a fixed size.
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_EQ(w->efPartsFolder->toPlainText(), appFolder() + "/Parts");
    EXPECT_EQ(w->efDownloadsFolder->toPlainText(), appFolder() + "/Downloads");
    EXPECT_EQ(w->efErrorCount->text(), "5");
    EXPECT_EQ(w->efErrorMinutes->text(), "5");
    EXPECT_TRUE(w->boxFolderTotals->isChecked());
    EXPECT_FALSE(w->boxDebug->isChecked());
    // The stored default policy maps to the "no" button.
    EXPECT_EQ(policyButton(), w->rbFileNo);
    EXPECT_TRUE(clean());
    EXPECT_TRUE(dialogs().messages.isEmpty());
}

TEST_F(SettingsWindow, EveryTrackedControlIsAnEdit)
{
    const std::pair<const char*, std::function<void()>> edits[] = {
        {"parts text", [&] { w->efPartsFolder->appendPlainText("x"); }},
        {"downloads text", [&] { w->efDownloadsFolder->setPlainText("/tmp"); }},
        {"error count", [&] { QTest::keyClicks(w->efErrorCount, "1"); }},
        {"error minutes", [&] { w->efErrorMinutes->clear(); }},
        {"debug box", [&] { w->boxDebug->click(); }},
        {"folder totals box", [&] { w->boxFolderTotals->click(); }},
        {"trash button", [&] { w->rbFileTrash->click(); }},
        {"delete button", [&] { w->rbFileBlowAway->click(); }},
        {"a value typed back as it was", [&] { w->efErrorCount->setText("6"); w->efErrorCount->setText("5"); }},
        {"chosen folder", [&] {
             dialogs().chosenFolders.push_back(testHome());
             w->pbSelectParts->click();
         }},
    };
    for (const auto& [what, edit] : edits) {
        SCOPED_TRACE(what);
        // Cancel returns to clean before each edit, so each edit alone must be what turns on Save
        // and Cancel.
        w->pbCancel_Action();
        ASSERT_TRUE(clean());
        edit();
        EXPECT_TRUE(dirty());
    }
}

TEST_F(SettingsWindow, SaveWritesTheRowAndAppliesWhatTakesEffectAtOnce)
{
    const QString parts = makeFolder("p");
    const QString downloads = makeFolder("d");
    w->efPartsFolder->setPlainText(parts + "/");
    w->efDownloadsFolder->setPlainText(downloads);
    w->efErrorCount->setText("7");
    w->efErrorMinutes->setText("");
    w->boxFolderTotals->setChecked(false);
    w->boxDebug->setChecked(true);
    w->rbFileTrash->setChecked(true);
    w->pbSave->click();

    EXPECT_TRUE(dialogs().messages.isEmpty()) << dialogs().messages.join("|").toStdString();
    const db::Row r = row();
    EXPECT_TRUE(r.truth("DebugOn"));
    // The row keeps the trailing slash, while the folder put in force below has none.
    EXPECT_EQ(r.text("PartsPath"), parts + "/");  // stored as typed
    EXPECT_EQ(r.text("DownloadsPath"), downloads);
    // The count is stored as an integer, not as text, and an empty minutes field is stored as
    // empty text.
    EXPECT_EQ(r.value("ServerErrorLimit"), QVariant(qint64(7)));
    EXPECT_EQ(r.text("ServerErrorMinutes"), "");
    // With the totals box unchecked, the Future1 column holds "n".
    EXPECT_EQ(r.text("Future1"), "n");
    EXPECT_EQ(r.text("DeleteWhenDone"), "trash");

    EXPECT_TRUE(Code::DebugOn);
    EXPECT_EQ(Code::DeleteWhenDone, "trash");
    EXPECT_EQ(Code::fParts, parts);
    EXPECT_EQ(Code::fDownloads, downloads);
    // These wait for the next start.
    EXPECT_EQ(Code::ServerErrorLimit, 5);
    EXPECT_EQ(Code::ServerErrorMinutes, 5);
    EXPECT_TRUE(Code::ShowFolderTotals);

    // After the save the window stays open, nothing is left to save, and the fields keep the typed
    // text.
    EXPECT_TRUE(clean());
    EXPECT_TRUE(Settings::isOpen());
    EXPECT_EQ(w->efPartsFolder->toPlainText(), parts + "/");
    EXPECT_EQ(w->efErrorMinutes->text(), "");
}

TEST_F(SettingsWindow, SavedLimitsAndNoticeArriveAtTheNextStart)
{
    w->efErrorCount->setText("");
    w->efErrorMinutes->setText("123456");
    w->boxFolderTotals->setChecked(false);
    w->rbFileBlowAway->setChecked(true);
    w->pbSave_Action();
    ASSERT_EQ(row().text("Future1"), "n");
    resetAppState();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    startApp();
    // After the restart the saved values are in force: an empty limit becomes 0, "n" turns the
    // folder totals off, and the delete button's policy is "delete".
    EXPECT_EQ(Code::ServerErrorLimit, 0);
    EXPECT_EQ(Code::ServerErrorMinutes, 123456);
    EXPECT_FALSE(Code::ShowFolderTotals);
    EXPECT_EQ(Code::DeleteWhenDone, "delete");
    EXPECT_FALSE(Settings::isOpen());
    // The restart closed the earlier window, so this is a new one that reads the row.
    w = Settings::instance();
    EXPECT_EQ(w->efErrorCount->text(), "");
    EXPECT_EQ(w->efErrorMinutes->text(), "123456");
    EXPECT_FALSE(w->boxFolderTotals->isChecked());
    EXPECT_EQ(policyButton(), w->rbFileBlowAway);
}

TEST_F(SettingsWindow, FolderTextsThatNameNoFolderAreStoredWithAWarning)
{
    const QString before = Code::fParts;
    const QString beforeDownloads = Code::fDownloads;
    QFile file(testHome() + "/a-file");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    struct Case {
        QString parts, downloads;
        QStringList warnings;
    } cases[] = {
        {"/no/such/parts", "/no/such/downloads",
         {"Warning: the Downloads folder you have set does not exist.",
          "Warning: the Parts folder you have set does not exist."}},
        {"relative/parts", appFolder() + "/Downloads",
         {"Warning: the Parts folder you have set does not exist."}},
        {appFolder() + "/Parts", testHome() + "/a-file",
         {"Warning: the Downloads folder you have set does not exist."}},
        {appFolder() + "/Parts\n", appFolder() + "/Downloads",
         {"Warning: the Parts folder you have set does not exist."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parts.toStdString() + " / " + c.downloads.toStdString());
        dialogs().clear();
        w->efPartsFolder->setPlainText(c.parts);
        w->efDownloadsFolder->setPlainText(c.downloads);
        w->pbSave_Action();
        // When both folders are bad, the Downloads warning comes first.
        EXPECT_EQ(dialogs().messages, c.warnings);
        EXPECT_EQ(row().text("PartsPath"), c.parts);
        EXPECT_EQ(row().text("DownloadsPath"), c.downloads);
        // Bad folder texts are still stored as typed, but the folders in force do not change.
        EXPECT_EQ(Code::fParts, before);
        EXPECT_EQ(Code::fDownloads, beforeDownloads);
        EXPECT_TRUE(clean());
        w->pbCancel_Action();
        EXPECT_EQ(w->efPartsFolder->toPlainText(), c.parts);
    }
    // A bad folder is not created.
    EXPECT_FALSE(QFileInfo::exists("/no/such/parts"));
}

TEST_F(SettingsWindow, AnEmptyFolderTextMeansTheDefaultFolder)
{
    const QString elsewhere = makeFolder("elsewhere");
    Code::fParts = elsewhere;
    Code::fDownloads = elsewhere;
    QDir(appFolder() + "/Parts").removeRecursively();
    w->efPartsFolder->setPlainText("");
    w->efDownloadsFolder->setPlainText("");
    w->pbSave_Action();
    // An empty text is stored empty and puts the default folder under the app folder in force.
    // That folder is created again if missing, and no warning is shown.
    EXPECT_TRUE(dialogs().messages.isEmpty());
    EXPECT_EQ(row().text("PartsPath"), "");
    EXPECT_EQ(Code::fParts, appFolder() + "/Parts");
    EXPECT_EQ(Code::fDownloads, appFolder() + "/Downloads");
    EXPECT_TRUE(QFileInfo(Code::fParts).isDir());
}

TEST_F(SettingsWindow, CancelBringsBackTheRowAndThePolicyInForce)
{
    w->efPartsFolder->setPlainText("/typed");
    w->efErrorCount->setText("99");
    w->boxDebug->setChecked(true);
    w->boxFolderTotals->setChecked(false);
    w->rbFileTrash->setChecked(true);
    Code::DeleteWhenDone = "delete";  // in force, though the column says "off"
    w->pbCancel->click();
    EXPECT_EQ(w->efPartsFolder->toPlainText(), appFolder() + "/Parts");
    EXPECT_EQ(w->efErrorCount->text(), "5");
    EXPECT_FALSE(w->boxDebug->isChecked());
    EXPECT_TRUE(w->boxFolderTotals->isChecked());
    // The policy buttons follow the policy in force rather than the column, so "delete" checks the
    // delete button while the row still says "off".
    EXPECT_EQ(policyButton(), w->rbFileBlowAway);
    EXPECT_TRUE(clean());
    EXPECT_EQ(row().text("DeleteWhenDone"), "off");
}

TEST_F(SettingsWindow, APolicyNoButtonStandsForIsKept)
{
    closeWindow();
    exec("Update Settings Set DeleteWhenDone='sometimes'");
    Code::DeleteWhenDone = "weird";
    w = Settings::instance();
    // A stored policy that no button stands for leaves every button unchecked.
    EXPECT_EQ(policyButton(), nullptr);

    w->efErrorCount->setText("3");
    w->pbSave_Action();
    EXPECT_EQ(row().text("DeleteWhenDone"), "sometimes");
    // Saving keeps the stored policy text and puts it in force, replacing the earlier in-force
    // value.
    EXPECT_EQ(Code::DeleteWhenDone, "sometimes");
    EXPECT_EQ(row().integer("ServerErrorLimit"), 3);

    // A load with such a policy leaves the buttons as they were: a button
    // chosen before Cancel stays on, and Save then stores it.
    w->rbFileTrash->click();
    w->pbCancel_Action();
    EXPECT_EQ(policyButton(), w->rbFileTrash);
    EXPECT_EQ(row().text("DeleteWhenDone"), "sometimes");
    w->pbSave_Action();
    EXPECT_EQ(row().text("DeleteWhenDone"), "trash");
    EXPECT_EQ(Code::DeleteWhenDone, "trash");
}

TEST_F(SettingsWindow, DebugSwitchTakesEffectAtOnceBothWays)
{
    for (bool on : {true, false}) {
        w->boxDebug->setChecked(on);
        w->pbSave_Action();
        // DebugOn is read with load(), and both the global and the column follow the box in each
        // direction.
        EXPECT_EQ(Code::DebugOn.load(), on);
        EXPECT_EQ(row().truth("DebugOn"), on);
    }
}

TEST_F(SettingsWindow, FolderChooserStartsInTheStoredFolder)
{
    const QString chosen = makeFolder("chosen");
    w->efDownloadsFolder->setPlainText("/typed/elsewhere");
    // Both buttons are turned off by hand to reach a clean state without Cancel, which would
    // reload the typed text.
    w->pbCancel->setEnabled(false);
    w->pbSave->setEnabled(false);

    dialogs().chosenFolders = {QString()};  // cancelled
    w->pbSelectDownloads->click();
    // The chooser starts in the folder stored in the row, not the typed text, and its accept
    // button reads "Select".
    EXPECT_EQ(dialogs().folderStarts, QStringList{appFolder() + "/Downloads"});
    EXPECT_EQ(dialogs().folderAccepts, QStringList{"Select"});
    EXPECT_EQ(w->efDownloadsFolder->toPlainText(), "/typed/elsewhere");
    EXPECT_TRUE(clean());

    dialogs().chosenFolders = {chosen + "/./"};
    w->pbSelectDownloads->click();
    // The chosen "chosen/./" is shown normalized to the plain folder path, and the choice counts
    // as an edit.
    EXPECT_EQ(w->efDownloadsFolder->toPlainText(), chosen);
    EXPECT_TRUE(dirty());
    EXPECT_EQ(row().text("DownloadsPath"), appFolder() + "/Downloads");  // nothing saved yet

    // A stored folder that is gone: the chooser opens where the platform puts it.
    exec("Update Settings Set PartsPath=?", {testHome() + "/gone"});
    dialogs().chosenFolders = {chosen};
    w->pbSelectParts->click();
    // The start folder is read from the row at click time, so a stored folder that does not exist
    // gives an empty start.
    EXPECT_EQ(dialogs().folderStarts.last(), "");
    EXPECT_EQ(w->efPartsFolder->toPlainText(), chosen);
}

TEST_F(SettingsWindow, ManualPageButtonsOpenOnePageEach)
{
    const std::pair<QPushButton*, const char*> pages[] = {
        {w->pbGoManualFolders, "usenet/quorvane/folder-settings?source=Quorvane"},
        {w->pbGoManualErrorHandling, "usenet/quorvane/error-handling?source=Quorvane"},
        {w->pbGoManualFolderTotals, "usenet/quorvane/folder-totals?source=Quorvane"},
        {w->pbGoManualDelete, "usenet/quorvane/delete-options"},
        {w->pbGoManualDebugMode, "usenet/quorvane/debug?source=Quorvane"},
    };
    for (const auto& [button, path] : pages) {
        desktop().clear();
        button->click();
        EXPECT_EQ(desktop().urls, QStringList{kSite + path});
    }
    // Opening manual pages does not count as an edit.
    EXPECT_TRUE(clean());
}

TEST_F(SettingsWindow, ReturnAndEscapePressNeitherButton)
{
    w->show();
    w->efErrorCount->setText("42");
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(w->efErrorCount, key);
        // Each key goes to both the field and the window. None of them saves, cancels or closes.
        QTest::keyClick(w, key);
    }
    EXPECT_TRUE(Settings::isOpen());
    EXPECT_TRUE(dirty());
    EXPECT_EQ(w->efErrorCount->text(), "42");
    EXPECT_EQ(row().integer("ServerErrorLimit"), 5);
}

TEST_F(SettingsWindow, NumberFieldsTakeUpToSixDigits)
{
    const std::pair<const char*, const char*> typed[] = {
        {"12a3-4.5", "12345"}, {"1234567890", "123456"}, {" 7", "7"}, {"", ""}};
    for (const auto& [keys, shown] : typed) {
        for (QLineEdit* field : {w->efErrorCount, w->efErrorMinutes}) {
            field->clear();
            QTest::keyClicks(field, keys);
            EXPECT_EQ(field->text(), shown) << keys;
        }
    }
}

TEST_F(SettingsWindow, ClosingDropsEditsAndTheMenuRaisesTheOpenWindow)
{
    w->efErrorMinutes->setText("77");
    Menu::instance()->action("mSettings")->trigger();
    // Triggering the menu while the window is open returns the same window without reloading it,
    // so the edits survive.
    EXPECT_EQ(Settings::existing(), w);
    EXPECT_EQ(w->efErrorMinutes->text(), "77");
    EXPECT_TRUE(dirty());

    w->move(300, 250);
    closeWindow();
    EXPECT_TRUE(dialogs().messages.isEmpty());
    // After a close, which drops the edits without a question, this action also opens a window.
    // The window reads the row and opens at its usual place rather than the moved one.
    Menu::instance()->action("mPrefs")->trigger();
    ASSERT_TRUE(Settings::isOpen());
    w = Settings::existing();
    EXPECT_EQ(w->efErrorMinutes->text(), "5");
    EXPECT_EQ(w->pos(), QPoint(100, 100));
    EXPECT_EQ(row().integer("ServerErrorMinutes"), 5);
}

TEST_F(SettingsWindow, AFailedWriteIsReportedAndPutsNothingInForce)
{
    // The trigger makes any update of Settings abort.
    exec("Create Trigger NoSettings Before Update On Settings Begin Select Raise(Abort, 'refused'); End");
    w->boxDebug->setChecked(true);
    w->rbFileBlowAway->setChecked(true);
    w->efPartsFolder->setPlainText(testHome());
    const QString parts = Code::fParts;
    w->pbSave_Action();
    EXPECT_EQ(dialogs().messages, QStringList{"Can't save the settings in the Quorvane-64.sqlite database file."});
    // The failed save leaves the edits pending and changes no global.
    EXPECT_TRUE(dirty());
    EXPECT_FALSE(Code::DebugOn);
    EXPECT_EQ(Code::DeleteWhenDone, "off");
    EXPECT_EQ(Code::fParts, parts);
    EXPECT_FALSE(row().truth("DebugOn"));
}

TEST_F(SettingsWindow, WithoutADatabaseTheWindowOpensAndSaveReportsIt)
{
    closeWindow();
    Code::fGlobalDB = testHome() + "/missing.sqlite";
    w = Settings::instance();
    // The window still opens without a database, reports the failed open once, and starts clean.
    EXPECT_EQ(dialogs().messages, QStringList{"Can't open Quorvane-64.sqlite database file."});
    EXPECT_TRUE(clean());
    w->boxDebug->setChecked(true);
    w->pbSave_Action();
    EXPECT_EQ(dialogs().messages.last(), "Can't save the settings in the Quorvane-64.sqlite database file.");
    EXPECT_FALSE(Code::DebugOn);
    // A save that fails does not create the missing database file.
    EXPECT_FALSE(QFileInfo::exists(Code::fGlobalDB));
}

}  // namespace
