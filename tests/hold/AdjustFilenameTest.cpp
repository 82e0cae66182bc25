/*
 * Tests the Adjust Filename dialog that the queue opens on a selected file. Changing the name
 * cleans the typed text and gives it a QV-DUPE suffix when it clashes, then carries it to
 * NZBFiles, the queue list, the six job tables and the saved part files. openOn resets the queue
 * and job tables, adds two files, loads the queue, selects the second row and presses Adjust, so
 * every case starts alike. A refused change shows one message and leaves the dialog open and
 * everything unchanged; refusals come from an unchanged name, a row moved to Hold, a running
 * download or a waiting decode. No queued file may take a held file's name in any letter case.
 */
#include "hold/AdjustFilename.h"

#include "core/Digests.h"
#include "core/TextUtils.h"

#include "HoldFixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Each of these tables has a Name column. openOn fills it with the current name and "other.bin",
// so a rename must change exactly one row per table.
const char* const kJobTables[] = {"ParJob", "ParJobFiles", "RarJob", "RarJobFiles", "MoveJob", "MoveJobFiles"};

class AdjustTest : public HoldTest {
protected:
    void TearDown() override
    {
        if (AdjustFilename::isOpen())
            delete AdjustFilename::existing();
        HoldTest::TearDown();
    }

    // Two queued files, the second named current, and job entries under
    // that name and another; the dialog opened on the second file.
    AdjustFilename* openOn(const QString& current)
    {
        // Clearing NZBFiles and resetting the Unknown counter makes repeated calls within one test
        // start from the same state.
        conn.exec("Delete from NZBFiles");
        conn.exec("Update Unknown Set Counter=0");
        for (const char* t : kJobTables) {
            conn.exec(QStringLiteral("Delete from %1").arg(t));
            for (const QString& name : {current, QStringLiteral("other.bin")})
                conn.exec(QStringLiteral("Insert into %1 (Name) values (?)").arg(t), {name});
        }
        const qint64 nzb = addNzb("n.nzb");
        addFile(nzb, "a.bin", segments(1, "a"));
        fileID = addFile(nzb, current, segments(1, "c"));
        // The subject takes the "[2/2] \"name\" yEnc" form that efSubject is expected to show.
        conn.exec("Update NZBFiles Set Subject=? where ID=?", {QStringLiteral("[2/2] \"") + current + "\" yEnc", fileID});
        queue()->Load();
        // Deleting any open dialog makes pbAdjust_Action build a new one on the selected row.
        if (AdjustFilename::isOpen())
            delete AdjustFilename::existing();
        list()->setListIndex(1);
        queue()->pbAdjust_Action();
        return AdjustFilename::existing();
    }

    // Read from the database, not the list, so the stored value is checked on its own.
    QString stored() { return conn.first("Select Filename from NZBFiles where ID=?", {fileID}).text("Filename"); }

    // The names in every job table, one list per table.
    QList<QStringList> jobNames()
    {
        QList<QStringList> out;
        for (const char* t : kJobTables)
            out << column(t, "Name");
        return out;
    }

    static bool dialogStillOpen()
    {
        // Runs pending deferred deletions first, so a dialog already scheduled for deletion no
        // longer counts. The visibility check covers a dialog that was only hidden.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return AdjustFilename::isOpen() && AdjustFilename::existing()->isVisible();
    }

    qint64 fileID = 0;
};

TEST_F(AdjustTest, ChangeStoresACleanUniqueNameEverywhere)
{
    const char* refused = "Please enter a new filename.";
    struct Case {
        const char* name;
        QString current;
        QString typed;
        QString want;  // empty: refused, nothing changes
    } cases[] = {
        {"same name", "cur.bin", "cur.bin", ""},
        {"empty", "cur.bin", "", ""},
        {"only removed characters", "cur.bin", ":/'\"", ""},
        {"new name", "cur.bin", "new.bin", "new.bin"},
        {"quotes in the new name", "cur.bin", "new \"x's\".bin", "new xs.bin"},
        {"SQL in the new name", "cur.bin", "x'; Delete from NZBFiles; --.bin", "x Delete from NZBFiles --.bin"},
        {"quotes in the old name", "it's \"cur\".bin", "plain.bin", "plain.bin"},
        {"cleaned into its own name", "cur.bin", "cur.bin:", "cur.bin.QV-DUPE0001"},
        {"another queued file's name", "cur.bin", "a.bin", "a.bin.QV-DUPE0001"},
        {"line break", "cur.bin", "two\nlines.bin\n", "twolines.bin"},
    };
    // Quotes, apostrophes, colons, slashes, semicolons and line breaks are removed. A name that is
    // unchanged or empty after this is refused, yet "cur.bin:" cleaning into the file's own name
    // gets a suffix instead.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdjustFilename* dialog = openOn(c.current);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->stFilename->text(), c.current);
        EXPECT_EQ(dialog->efNewFilename->toPlainText(), c.current);
        EXPECT_EQ(dialog->efSubject->toPlainText(), "[2/2] \"" + c.current + "\" yEnc");
        // Clears earlier messages, so only the Change click's messages are checked.
        dialogs().clear();

        dialog->efNewFilename->setPlainText(c.typed);
        dialog->pbChange->click();

        // A refused case expects the current name everywhere.
        const QString now = c.want.isEmpty() ? c.current : c.want;
        EXPECT_EQ(stored(), now);
        EXPECT_EQ(list()->cell(1, 0), now);
        EXPECT_EQ(list()->cell(0, 0), "a.bin");
        for (const QStringList& names : jobNames())
            EXPECT_EQ(names, (QStringList{now, "other.bin"}));
        if (c.want.isEmpty()) {
            EXPECT_EQ(dialogs().messages, QStringList{refused});
            EXPECT_TRUE(dialogStillOpen());
        } else {
            EXPECT_TRUE(dialogs().messages.isEmpty()) << dialogs().messages.join("|").toStdString();
            EXPECT_FALSE(dialogStillOpen());
        }
    }
}

// A rename that the queue row does not take leaves the queue list and the
// job tables alone, and says so.
TEST_F(AdjustTest, ARenameTheRowDidNotTakeChangesNothingElse)
{
    AdjustFilename* dialog = openOn("cur.bin");
    // The file went to the hold while the dialog was open.
    setStartEnabled(true);
    // Start is enabled, as when no run is active; the move takes cur.bin off NZBFiles, and the
    // reload drops its row.
    hold()->pbMoveFromQueue_Action();
    ASSERT_EQ(column("Hold", "Filename"), QStringList{"cur.bin"});
    queue()->Load();
    dialogs().clear();

    dialog->efNewFilename->setPlainText("new.bin");
    dialog->pbChange_Action();

    EXPECT_EQ(dialogs().messages, QStringList{"The filename could not be changed."});
    EXPECT_EQ(column("Hold", "Filename"), QStringList{"cur.bin"});
    EXPECT_EQ(column("NZBFiles", "Filename"), QStringList{"a.bin"});
    for (const QStringList& names : jobNames())
        EXPECT_EQ(names, (QStringList{"cur.bin", "other.bin"}));
    EXPECT_TRUE(dialogStillOpen());
}

TEST_F(AdjustTest, AdjustAgainRefillsTheSameDialog)
{
    AdjustFilename* dialog = openOn("cur.bin");
    list()->setListIndex(0);
    // A second Adjust refills the open dialog instead of making another.
    queue()->pbAdjust_Action();
    EXPECT_EQ(AdjustFilename::existing(), dialog);
    EXPECT_EQ(dialog->stFilename->text(), "a.bin");
    EXPECT_EQ(dialog->NZBFilesID, list()->cell(0, QueueList::kFileID));

    // An ID without a row leaves the dialog on the file it shows.
    const QString shown = dialog->NZBFilesID;
    // No NZBFiles row has this ID.
    dialog->Init("999999");
    EXPECT_EQ(dialog->NZBFilesID, shown);
    EXPECT_EQ(dialog->stFilename->text(), "a.bin");
}

TEST_F(AdjustTest, TextAreasOfferCutCopyPaste)
{
    AdjustFilename* dialog = openOn("cur.bin");
    dialog->show();
    QApplication::clipboard()->setText("pasted.bin");
    dialog->efNewFilename->selectAll();
    QStringList offered;
    // The context menu runs its own event loop inside sendEvent, so pick polls every 5 ms until
    // the popup exists. It then records the entries, makes Paste active and presses Return to
    // trigger it.
    std::function<void()> pick = [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup) {
            QTimer::singleShot(5, pick);
            return;
        }
        for (QAction* a : popup->actions()) {
            offered << a->text();
            if (a->text() == "Paste")
                popup->setActiveAction(a);
        }
        QTest::keyClick(popup, Qt::Key_Return);
    };
    // Scheduled before sendEvent, which does not return while the menu is open.
    QTimer::singleShot(0, pick);
    QWidget* over = dialog->efNewFilename->viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), over->mapToGlobal(QPoint(5, 5)));
    // The event goes to the viewport, the child that takes mouse events in a QPlainTextEdit.
    QApplication::sendEvent(over, &event);
    EXPECT_EQ(offered, (QStringList{"Cut", "Copy", "Paste"}));
    EXPECT_EQ(dialog->efNewFilename->toPlainText(), "pasted.bin");
}

}  // namespace

TEST_F(AdjustTest, SavedPartFilesFollowTheNewName)
{
    AdjustFilename* dialog = openOn("cur.bin");
    ASSERT_NE(dialog, nullptr);
    touchPart("cur.bin", 1);
    touchPart("cur.bin", 2);
    touchPart("cur.bin.old", 3);  // another file's part: not renamed
    dialog->efNewFilename->setPlainText("new.bin");
    dialog->pbChange->click();
    const QDir parts(Code::fParts.get());
    QStringList names = parts.entryList(QDir::Files);
    names.sort();
    EXPECT_EQ(names, (QStringList{"cur.bin.old-p00003.txt", "new.bin-p00001.txt", "new.bin-p00002.txt"}));
}

// A held file keeps its name and its part files: no rename of a queued file
// takes its name, in any letter case, or the queued file would be joined
// from the held file's parts.
TEST_F(AdjustTest, NoRenameTakesAHeldFilesName)
{
    enum Way { Adjust, BodyName, SetRecordsName };
    const struct {
        const char* name;
        Way way;
        const char* expected;  // the queued file's name afterwards
    } cases[] = {
        {"typed in Adjust Filename", Adjust, "clash.avi.QV-DUPE0001"},
        {"found in the body by the decoder", BodyName, "clash.avi.QV-DUPE0001"},
        {"recorded by the PAR2 set", SetRecordsName, "obf.bin"},
    };
    // The held file's part uses mixed case, while each way below tries the lowercase name.
    const QString heldPart = Code::fParts.get() + "/Clash.AVI-p00001.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        conn.exec("Delete from Hold");
        conn.exec("Delete from PAR2Files");
        QDir(Code::fDownloads.get()).removeRecursively();
        QDir().mkpath(Code::fDownloads.get());
        AdjustFilename* dialog = openOn("obf.bin");
        ASSERT_NE(dialog, nullptr);
        const qint64 nzb = conn.first("Select NZBID from NZBFiles where ID=?", {fileID}).integer("NZBID");
        addHeld(nzb, "Clash.AVI");
        touch(heldPart, "the held file's first article");
        const QString placed = Code::fDownloads.get() + "/obf.bin";

        switch (c.way) {
        case Adjust:
            dialog->efNewFilename->setPlainText("clash.avi");
            dialog->pbChange->click();
            break;
        case BodyName: {
            // The decoder checks the name, places the file under it and
            // hands it to the queue.
            const QString real = Code::FixFilename("clash.avi");
            const QString path = Code::fDownloads.get() + "/" + real;
            touch(path, "decoded");
            queue()->FileDone("obf.bin", real, path);
            break;
        }
        case SetRecordsName:
            touch(placed, "decoded");
            // The PAR2 row records clash.avi against a hash taken from the placed file, so the set
            // names the queued file after the held one.
            conn.exec("Insert into PAR2Files (PAR2ID, Filename, MD5hash16) values (1, 'clash.avi', ?)",
                      {Code::CalcMD5hash16(placed) + "-7"});
            queue()->FileDone("obf.bin", "", placed);
            break;
        }

        // Adjust and the decoder's name get a suffix; the name the set records is not taken at
        // all, so the file keeps obf.bin.
        EXPECT_EQ(stored(), c.expected);
        EXPECT_EQ(column("Hold", "Filename"), QStringList{"Clash.AVI"});
        QFile part(heldPart);
        ASSERT_TRUE(part.open(QIODevice::ReadOnly));
        EXPECT_EQ(part.readAll(), "the held file's first article");
        // Only the decoder ways place a file, and exactly one must sit in Downloads under the
        // expected name.
        if (c.way != Adjust) {
            EXPECT_EQ(QDir(Code::fDownloads.get()).entryList(QDir::Files), QStringList{c.expected});
        }
    }
}

TEST_F(AdjustTest, NoRenameUnderARunOrAWaitingDecode)
{
    struct Case {
        const char* name;
        bool decodeWaiting;               // the file stays on the decode list
        std::function<void()> meanwhile;  // after the dialog opened
        const char* message;
    };
    const Case cases[] = {
        {"a run started while the dialog was open", false,
         [] {
             Downloader* d = Downloader::instance();
             d->pbStart->setEnabled(true);
             d->pbStart_Action();
             ASSERT_TRUE(Code::Downloading);
         },
         "You must stop the Downloader to use this button."},
        {"the file complete and waiting for a decoder", true,
         [] { ASSERT_FALSE(queue()->pendingDecodes().isEmpty()); },
         "This file is being decoded. Please try again when the decoder has finished with it."},
    };
    for (const Case& c : cases) {
        // Resets the run flag and the parts folder, so each case starts with a single part file.
        Code::Downloading = false;
        QDir(Code::fParts.get()).removeRecursively();
        QDir().mkpath(Code::fParts.get());
        touchPart("cur.bin", 1);  // all of its parts: the load puts it on the decode list
        AdjustFilename* dialog = openOn("cur.bin");
        ASSERT_NE(dialog, nullptr) << c.name;
        if (!c.decodeWaiting)
            queue()->DecodeStack.clear();
        c.meanwhile();
        dialogs().clear();
        dialog->efNewFilename->setPlainText("new.bin");
        dialog->pbChange->click();
        EXPECT_EQ(dialogs().messages.join("|").toStdString(), c.message) << c.name;
        EXPECT_EQ(stored(), "cur.bin") << c.name;
        EXPECT_EQ(list()->cell(1, 0), "cur.bin") << c.name;
        EXPECT_EQ(QDir(Code::fParts.get()).entryList(QDir::Files), QStringList{"cur.bin-p00001.txt"}) << c.name;
        EXPECT_TRUE(dialogStillOpen()) << c.name;
        // The first case's run brings up a Downloader, which would otherwise carry into the next
        // case.
        if (Downloader::isOpen())
            delete Downloader::existing();
    }
}
