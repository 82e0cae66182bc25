/*
 * Tests the shared menu bar and the commands behind its actions, plus the helpers they rely on:
 * file type filters, dropped-file lists and the folder totals line. Commands are triggered by
 * action object name through Menu::instance(), so every window's bar runs the same QAction
 * objects. The Commands fixture starts the app and empties the dialogs() and desktop() recorders,
 * whose messages, folders, urls and answers the cases then check or supply. Code::Downloading and
 * Code::NoServers are set by hand to pick which branch a command takes, and TearDown clears
 * Downloading again.
 */
#include "app/App.h"
#include "app/Hints.h"
#include "app/Menu.h"
#include "app/Notices.h"
#include "check/CheckFiles.h"
#include "config/settings/Settings.h"
#include "core/Code.h"
#include "db/Database.h"
#include "download/window/Downloader.h"
#include "download/window/Stats.h"
#include "hold/AdjustFilename.h"
#include "platform/DocumentTypes.h"
#include "platform/DropControls.h"
#include "postprocess/par/Par.h"
#include "postprocess/rar/Rar.h"
#include "queue/Queue.h"
#include "support/AppFixture.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

class Commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        startApp();
        dialogs().clear();
        desktop().clear();
    }
    // Some cases set Downloading to force the refused branch; clearing it keeps that from reaching
    // later code in the same process.
    void TearDown() override { Code::Downloading = false; }
    void choose(const char* name)
    {
        // Triggers the action by its object name, then processes events so that windows the
        // command opens or queues are shown before the checks.
        Menu::instance()->action(name)->trigger();
        QApplication::processEvents();
    }
};

// Counts visible top-level windows with exactly this title; a count of 1 shows that a command
// brought an existing window forward rather than opening a second one.
int visibleWithTitle(const QString& title)
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title)
            ++n;
    return n;
}

}  // namespace

TEST(MenuBar, FiveMenusWithTheirItemsAndOnlyEditShortcuts)
{
    QWidget host;
    QMenuBar* bar = Menu::instance()->buildBar(&host);
    QStringList menus;
    int items = 0, separators = 0;
    QStringList withShortcut;
    for (QAction* m : bar->actions()) {
        menus << m->text();
        for (QAction* a : m->menu()->actions()) {
            if (a->isSeparator()) {
                ++separators;
                continue;
            }
            ++items;
            if (!a->shortcut().isEmpty())
                withShortcut << a->objectName();
        }
    }
    EXPECT_EQ(menus, (QStringList{"File", "Edit", "Setup", "Commands", "Help"}));
    // Per menu, File to Help: 12, 5, 4, 6 and 7 items (34) and 1, 1, 0, 3 and 2 separators (7).
    EXPECT_EQ(items, 12 + 5 + 4 + 6 + 7);
    EXPECT_EQ(separators, 1 + 1 + 0 + 3 + 2);
    EXPECT_EQ(withShortcut, (QStringList{"EditUndo", "EditCut", "EditCopy", "EditPaste"}));
    // A second window gets a bar of the same actions.
    QMenuBar* second = Menu::instance()->buildBar(&host);
    // A second bar holds the very same QAction pointers, so the enabled state and checks are
    // shared between windows.
    EXPECT_EQ(second->actions()[0]->menu()->actions()[0], bar->actions()[0]->menu()->actions()[0]);
}

TEST(MenuBar, TheCheckAndAdjustWindowsCarryTheSharedBar)
{
    startApp();
    QAction* first = Menu::instance()->action("mDownloader");
    const std::pair<const char*, platform::Window*> windows[] = {
        {"Check Files", CheckFiles::instance()},
        {"Adjust Filename", AdjustFilename::instance()},
    };
    for (const auto& [title, w] : windows) {
        w->show();
        QApplication::processEvents();
        EXPECT_EQ(w->windowTitle(), title);
        ASSERT_NE(w->menuBar(), nullptr) << title;
        EXPECT_EQ(w->menuBar()->actions()[0]->menu()->actions()[0], first) << title;
        // The controls stand below the bar.
        EXPECT_GE(w->body()->y(), w->menuBar()->sizeHint().height()) << title;
        w->close();
    }
}

TEST(MenuBar, EditClearDeletesOnlyTheSelection)
{
    QWidget host;
    auto* field = new QLineEdit("news.example.com", &host);
    auto* area = new QPlainTextEdit("first line\nsecond line", &host);
    host.show();
    QApplication::setActiveWindow(&host);
    QAction* clear = Menu::instance()->action("EditClear");

    field->setFocus();
    QApplication::processEvents();
    // Selects the first five characters, "news.", which Clear removes.
    field->setSelection(0, 5);
    clear->trigger();
    EXPECT_EQ(field->text(), "example.com");
    // Nothing selected: nothing removed.
    field->setCursorPosition(3);
    clear->trigger();
    EXPECT_EQ(field->text(), "example.com");
    // A read-only field with everything selected must also stay unchanged.
    field->setReadOnly(true);
    field->selectAll();
    clear->trigger();
    EXPECT_EQ(field->text(), "example.com");

    area->setFocus();
    QApplication::processEvents();
    QTextCursor c = area->textCursor();
    c.setPosition(0);
    // Selects the first six characters, "first "; the second trigger finds no selection left and
    // changes nothing.
    c.setPosition(6, QTextCursor::KeepAnchor);
    area->setTextCursor(c);
    clear->trigger();
    EXPECT_EQ(area->toPlainText(), "line\nsecond line");
    clear->trigger();
    EXPECT_EQ(area->toPlainText(), "line\nsecond line");
}

TEST_F(Commands, ConfigurationIsRefusedDuringADownloadRun)
{
    // Opened beforehand so that the refusal is shown to win over merely raising an already open
    // window.
    Settings::instance()->show();  // open already: still refused, not raised
    Code::Downloading = true;
    choose("mSettings");
    choose("mPrefs");
    EXPECT_EQ(dialogs().messages,
              QStringList(2, "To change settings, you must first stop the Downloader."));
    dialogs().clear();
    choose("mRepairDB");
    EXPECT_EQ(dialogs().messages,
              QStringList{"To repair and/or compact the database file, you must first stop the Downloader."});
    dialogs().clear();
    for (const char* name : {"mStats", "mPar", "mRar", "mSFV", "mHold", "mSetupServers", "mSetupFileTypes",
                             "mTestServer", "mAbout"})
        choose(name);
    EXPECT_TRUE(dialogs().messages.isEmpty());
    EXPECT_TRUE(Stats::isOpen() && Par::isOpen() && Rar::isOpen() && About::isOpen());
}

TEST_F(Commands, WindowsComeForwardOnceAndHintWithoutServers)
{
    ASSERT_TRUE(Code::NoServers);
    choose("mDownloader");
    choose("mQueue");
    EXPECT_FALSE(Downloader::isOpen());
    EXPECT_FALSE(Queue::isOpen());
    // With no servers, neither window opens; both commands lead to a single Hint 1, not to two.
    EXPECT_EQ(visibleWithTitle("Hint 1"), 1);

    Code::NoServers = false;
    choose("mDownloader");
    // Chosen twice, the Downloader still appears once.
    choose("mDownloader");
    EXPECT_EQ(visibleWithTitle(Downloader::existing()->windowTitle()), 1);
    choose("mAbout");
    choose("mAbout");
    EXPECT_EQ(visibleWithTitle("About Quorvane-64"), 1);
    EXPECT_EQ(About::existing()->stVersion->text(), "Version: " + App::longVersion());
}

TEST_F(Commands, FoldersOpenInTheFileManager)
{
    choose("mDownloads");
    choose("mParts");
    choose("mAppDataFolder");
    // The folders open in the order chosen, each through the desktop recorder and not through a
    // window of the program.
    EXPECT_EQ(desktop().folders, (QStringList{Code::fDownloads, Code::fParts, Code::AppDataFolder}));
    choose("mHelpPage");
    ASSERT_EQ(desktop().urls.size(), 1);
    EXPECT_TRUE(desktop().urls[0].contains("source=Quorvane"));
}

TEST_F(Commands, RepairDatabaseAsksThenCompactsAndKeepsEveryRow)
{
    // A declined question ends the command: the only message is the caution itself, and no
    // Compacting window opens.
    dialogs().answers = {false};
    choose("mRepairDB");
    EXPECT_EQ(dialogs().messages.size(), 1);  // the question only
    EXPECT_EQ(dialogs().cautions, dialogs().messages);
    EXPECT_FALSE(Compacting::isOpen());

    dialogs().clear();
    dialogs().answers = {true};
    App::instance()->mRepairDB_Action();
    // Index 1 is the message after the question, which the answer of true let through.
    EXPECT_EQ(dialogs().messages.value(1), "All Done. Please restart Quorvane.");
    QApplication::processEvents();
    EXPECT_FALSE(Compacting::isOpen());
    db::Database conn;
    ASSERT_TRUE(conn.open(Code::fGlobalDB));
    // The FileTypes table still has its 31 rows after compacting.
    EXPECT_EQ(conn.first("Select count(*) as n from FileTypes").integer("n"), 31);
}

TEST_F(Commands, OpenedDocumentsGoWhereTheirEndingSays)
{
    Code::NoServers = false;
    const struct {
        const char* name;
        const char* where;
    } cases[] = {
        {"Movie.PAR2", "par"},          {"Movie.vol03+04.par2", "par"}, {"Movie.p01", "par"},
        {"Archive.part01.rar", "rar"},  {"Archive.r00", "rar"},         {"Archive.R01", "rar"},
        {"Archive.r02", "refused"},     {"Movie.p02", "refused"},       {"notes.txt", "refused"},
        {"nzb", "refused"},
    };
    for (const auto& c : cases) {
        dialogs().clear();
        // Clears any path left from the previous case, so a window that stayed open cannot pass
        // this case with a stale input.
        if (Par::isOpen())
            Par::existing()->fInput.clear();
        if (Rar::isOpen())
            Rar::existing()->fInput.clear();
        const QString path = testHome() + "/" + c.name;
        App::instance()->Event_OpenDocument(path);
        const QString where = QString::fromLatin1(c.where);
        EXPECT_EQ(Par::isOpen() && Par::existing()->fInput == path, where == "par") << c.name;
        EXPECT_EQ(Rar::isOpen() && Rar::existing()->fInput == path, where == "rar") << c.name;
        EXPECT_EQ(dialogs().messages.size(), where == "refused" ? 1 : 0) << c.name;
    }
}

TEST_F(Commands, AnNzbWithoutServersOnlyShowsTheHint)
{
    // Even an upper-case .NZB goes no further than Hint 1 while no server is set up.
    App::instance()->Event_OpenDocument(testHome() + "/List.NZB");
    QApplication::processEvents();
    EXPECT_EQ(visibleWithTitle("Hint 1"), 1);
    EXPECT_FALSE(Queue::isOpen());
    EXPECT_FALSE(Downloader::isOpen());
}

TEST(FolderTotalsLine, MegabytesRoundToWholeNumbers)
{
    const QLocale locale;
    const struct {
        qint64 count;
        double bytes;
        qint64 mb;
    } cases[] = {{3, 1000, 0}, {0, 0, 0}, {1234, 5242880, 5}, {1, 1572864, 2}, {1, 1048575, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(FolderTotals::FigureLine(c.count, c.bytes),
                  locale.toString(c.count) + " files totaling " + locale.toString(c.mb) + "mb.");
}

TEST(DocumentTypes, SpecialAnyMatchesEveryFile)
{
    EXPECT_EQ(FileTypes::dialogFilter("special/any"), "All files (*)");
    EXPECT_EQ(FileTypes::dialogFilter("Par"), "Par (*.par *.p0* *.par2)");
    EXPECT_EQ(FileTypes::all().size(), 8);
    const struct {
        const char* type;
        const char* path;
        bool accepted;
    } cases[] = {
        {"special/any", "/any/thing.bin", true}, {"special/any", "/a/folder", true},
        {"NZB", "/x/list.NZB", true},            {"NZB", "/x/list.nzb.txt", false},
        {"Par", "/x/set.vol0+1.par2", true},     {"Par", "/x/set.p01", true},
        {"Par", "/x/set.p10", false},            {"text", "/x/notes.TXT", true},
        {"no such type", "/x/list.nzb", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileTypes::accepts(c.type, c.path), c.accepted) << c.type << " " << c.path;
}

TEST(DocumentTypes, DropControlsTakeEveryLocalFileOfTheirType)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/x/a.nzb"), QUrl("https://example.com/b.nzb"), QUrl::fromLocalFile("/x/c.rar")});
    // Only local file URLs are kept, in order; the https link is dropped, and a type argument
    // narrows the list further.
    EXPECT_EQ(platform::droppedFiles(&data), (QStringList{"/x/a.nzb", "/x/c.rar"}));
    EXPECT_EQ(platform::droppedFiles(&data, "Rar"), QStringList{"/x/c.rar"});
    platform::FileDropButton button("Select");
    // A drop button left without a type accepts any file.
    EXPECT_EQ(button.acceptedType, "special/any");
}

TEST_F(Commands, AWindowAskedForRightAfterItClosedIsANewOne)
{
    Stats* first = Stats::instance();
    first->show();
    first->close();
    // While the first window still waits for its deferred delete, instance() already hands out a
    // new one.
    Stats* second = Stats::instance();
    EXPECT_NE(first, second);
    second->show();
    // Deleting the first window must not mark the second as closed or clear Code::StatsOpen.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Stats::isOpen());
    EXPECT_EQ(Stats::existing(), second);
    EXPECT_TRUE(Code::StatsOpen);
}
