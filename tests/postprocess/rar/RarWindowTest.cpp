// The RAR window's own form: its lists and layout, a run without its
// database; and the notices: missing tool, archive
// comments and the after-extraction advice.

#include "RarFixture.h"

#include "postprocess/rar/AfterRAR.h"
#include "postprocess/rar/RarNotes.h"
#include "postprocess/rar/RarProblemMac.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

using RarWindow = RarFixture;

namespace {

// Opens the given settings database and returns Future6 from the first Settings row. The default
// argument reads Code::fGlobalDB at each call, not once, so a call after the test repoints
// fGlobalDB uses the new path. The advice test reads it to see what closing the advice window
// stored: "y" while the box is unticked, "n" once it is ticked.
QString future6(const QString& database = Code::fGlobalDB)
{
    db::Database conn;
    conn.open(database);
    return conn.first("Select Future6 from Settings").text("Future6");
}

}  // namespace

TEST_F(RarWindow, AFreshDatabaseGivesTheSeededGeometryAndTheForm)
{
    Rar* w = Rar::newWindow();
    EXPECT_EQ(shown(w), (Geometry{150, 150, 232, 640}));
    EXPECT_EQ(w->windowTitle(), "RAR");
    EXPECT_EQ(w->List->headerItem()->text(0), "RAR Archive Files");
    EXPECT_EQ(w->List2->headerItem()->text(0), "Files Extracted");
    EXPECT_TRUE(w->pbStart->isHidden());
    EXPECT_EQ(w->stStatus->text(), "Ready.");
    EXPECT_EQ(w->pbSelectFile->toolTip(), "You can also drop a RAR file here.");
    EXPECT_EQ(w->Bar->value(), 0);
    EXPECT_EQ(w->tRar->interval(), 1000);
    EXPECT_TRUE(w->tRar->isActive());
    // Calling the timer's handler by hand shows that a tick with no run started leaves the status
    // untouched.
    w->tRar_Action();  // before any run: nothing
    EXPECT_EQ(w->stStatus->text(), "Ready.");

    // Wider and taller: the volume list grows down only, the file list
    // both ways, the select button keeps to the right edge.
    w->resize(840, 332 + menuHeight(w));
    // The resize and the relayout it triggers are applied only once pending events are processed,
    // so the child geometries are read after this call.
    QApplication::processEvents();
    EXPECT_EQ(w->List->geometry(), QRect(2, 40, 315, 245));
    EXPECT_EQ(w->List2->geometry(), QRect(325, 40, 513, 245));
    EXPECT_EQ(w->pbSelectFile->geometry(), QRect(723, 9, 111, 22));
    EXPECT_EQ(w->stStatus->geometry(), QRect(5, 312, 828, 18));
}




TEST_F(RarWindow, WithoutItsDatabaseTheWindowSaysSoAndStillRuns)
{
    // The folder in this path does not exist, so opening the database must fail. The test expects
    // one message naming the file, an empty volume-list header, and a run that still completes.
    Code::fGlobalDB = testHome() + "/no such folder/Quorvane-64.sqlite";
    Rar* w = Rar::newWindow();
    EXPECT_EQ(dialogs().messages, QStringList{"Rar.Open can't open Quorvane-64.sqlite database file."});
    EXPECT_TRUE(w->List->headerItem()->text(0).isEmpty());
    Rar* run = startedRun();
    say(run, "Extracting from /d/show.part01.rar\n\nAll OK\n");
    EXPECT_EQ(run->stStatus->text(), "Extraction complete.");
    // No after-extraction advice appears when the database could not be opened.
    EXPECT_FALSE(AfterRAR::isOpen());
    w->close();
}

TEST_F(RarWindow, TheMissingToolNoticeHasItsTextAndStaysSingle)
{
    RarProblemMac* n = RarProblemMac::instance();
    EXPECT_EQ(n->windowTitle(), "RAR Problem");
    EXPECT_TRUE(n->StaticText1->text().startsWith("Quorvane was unable to launch the \"unrar\" helper app."));
    EXPECT_TRUE(n->StaticText1->text().endsWith("click the Help button on the RAR window."));
    // A second call returns the same object, so at most one notice window exists.
    EXPECT_EQ(RarProblemMac::instance(), n);
}

TEST_F(RarWindow, ACommentWindowCanBeEditedCutCopiedAndPasted)
{
    auto* notes = new RarNotes();
    notes->show();
    // The comment is given with carriage-return line ends, and the edit shows them as newlines.
    notes->setComment("first line\rsecond line\r");
    EXPECT_EQ(notes->windowTitle(), "Rar Archive Comments");
    EXPECT_EQ(notes->efComment->toPlainText(), "first line\nsecond line\n");
    EXPECT_FALSE(notes->efComment->isReadOnly());

    QMenu menu;
    EXPECT_TRUE(notes->Event_ConstructContextualMenu(&menu));
    QStringList items;
    for (QAction* a : menu.actions())
        items << a->text();
    EXPECT_EQ(items, (QStringList{"Cut", "Copy", "Paste"}));

    QTextCursor c = notes->efComment->textCursor();
    c.setPosition(0);
    c.setPosition(5, QTextCursor::KeepAnchor);  // "first"
    notes->efComment->setTextCursor(c);
    EXPECT_TRUE(notes->efComment_ContextualMenuAction("Copy"));
    EXPECT_EQ(QApplication::clipboard()->text(), "first");
    // Copy kept the selection, so Cut removes the same five characters. The clipboard still holds
    // "first" for the Paste at the end of the text.
    EXPECT_TRUE(notes->efComment_ContextualMenuAction("Cut"));
    EXPECT_EQ(notes->efComment->toPlainText(), " line\nsecond line\n");
    c = notes->efComment->textCursor();
    c.movePosition(QTextCursor::End);
    notes->efComment->setTextCursor(c);
    EXPECT_TRUE(notes->efComment_ContextualMenuAction("Paste"));
    EXPECT_EQ(notes->efComment->toPlainText(), " line\nsecond line\nfirst");
    // "Select All" is not one of the three menu items, yet the action still returns true and
    // leaves the text as it was.
    EXPECT_TRUE(notes->efComment_ContextualMenuAction("Select All"));
    EXPECT_EQ(notes->efComment->toPlainText(), " line\nsecond line\nfirst");
}

TEST_F(RarWindow, TheAdviceWindowGoesToTheFaqAndIsSwitchedOffOnlyWhenTicked)
{
    AfterRAR* a = AfterRAR::instance();
    a->show();
    EXPECT_EQ(a->windowTitle(), "After RAR");
    EXPECT_EQ(a->boxShow->geometry().left(), 108);
    EXPECT_EQ(a->boxShow->text(), "Don't show this any more.");
    EXPECT_TRUE(a->StaticText1->text().contains("\"Buzzwords\" section at the top of the FAQ page. "));
    desktop().clear();
    // The Go button opens exactly one URL and leaves the advice window open.
    a->pbGo_Action();
    ASSERT_EQ(desktop().urls.size(), 1);
    EXPECT_TRUE(desktop().urls[0].endsWith("faq/guide.html?source=Quorvane")) << desktop().urls[0].toStdString();
    EXPECT_TRUE(a->isVisible());

    a->close();
    // Flushing deferred deletes destroys the closed window before Future6 is read, so whatever the
    // window stores on closing is in the database by then.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(future6(), "y");

    a = AfterRAR::instance();
    a->boxShow->setChecked(true);
    a->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(future6(), "n");

    // Without its database the advice cannot be switched off.
    const QString database = Code::fGlobalDB;
    db::Database conn;
    conn.open(database);
    // Future6 is set back to "y" through a connection of the test's own, before fGlobalDB is
    // repointed. The last check then shows that a window without its database wrote nothing.
    conn.exec("Update Settings Set Future6='y'");
    Code::fGlobalDB = testHome() + "/no such folder/Quorvane-64.sqlite";
    a = AfterRAR::instance();
    EXPECT_EQ(dialogs().messages, QStringList{"Can't open Quorvane-64.sqlite database file."});
    // Without the database the box sits at 124 rather than 108.
    EXPECT_EQ(a->boxShow->geometry().left(), 124);
    a->boxShow->setChecked(true);
    a->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // fGlobalDB now names the missing file, so the value is read from the real database path kept
    // in database.
    EXPECT_EQ(future6(database), "y");
}
