// What the user does in the queue window: sorting, importing, clearing,
// renaming and help.

#include "platform/DocumentTypes.h"
#include "queue/Queue.h"

#include "app/Welcome.h"
#include "core/Code.h"
#include "core/QueueCleanup.h"
#include "download/window/Downloader.h"
#include "hold/AdjustFilename.h"
#include "import/ImportNZB.h"
#include "platform/Attention.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "queue/QueueImportButton.h"
#include "queue/QueueList.h"
#include "queue/QueueText.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

// Only the numeric columns 2 to 4 are handled, and their text is parsed with QueueText::Val, so
// "10" sorts after "9". For every other column, or if the guard catches an error, handled stays
// false and the list sorts on its own.
bool Queue::List_CompareRows(const QTreeWidgetItem* row1, const QTreeWidgetItem* row2, int column, int& result)
{
    bool handled = false;
    platform::guard(QStringLiteral("Queue.List.CompareRows"), [&] {
        if (column < 2 || column > 4)
            return;
        const double a = QueueText::Val(QueueList::cellOf(row1, column));
        const double b = QueueText::Val(QueueList::cellOf(row2, column));
        // Equal numbers keep their order: the sort needs a strict order.
        result = a > b ? 1 : (a < b ? -1 : 0);
        handled = true;
    });
    return handled;
}

bool Queue::List_KeyDown(int key)
{
    platform::guard(QStringLiteral("Queue.List.KeyDown"), [&] {
        // Clicking Clear sends Delete down the same path as the button. QAbstractButton::click
        // does nothing on a disabled button, so Delete does nothing while Clear is disabled during
        // a run.
        if (key == Qt::Key_Delete)
            pbClear->click();
    });
    return false;
}

void Queue::List_Change()
{
    platform::guard(QStringLiteral("Queue.List.Change"), [] {});
}

void Queue::pbImport_Open()
{
    platform::guard(QStringLiteral("Queue.pbImport.Open"), [&] { pbImport->setAcceptDrops(true); });
}

bool Queue::nameTest(const QString& file)
{
    // The last four characters of the file name are compared in lower case, so "X.NZB" passes but
    // "xnzb" fails.
    if (QFileInfo(file).fileName().right(4).toLower() == QLatin1String(".nzb"))
        return true;
    platform::Dialogs::message(QStringLiteral("Please make sure the filename ends with '.nzb'"));
    return false;
}

bool Queue::duplicateTest(const QString& file)
{
    const QString name = QFileInfo(file).fileName();
    for (int r = 0; r < List->rowCount(); ++r) {
        // Only the file name is compared with column 7, ignoring case, so the same name from
        // another folder counts as a duplicate.
        if (List->cell(r, 7).compare(name, Qt::CaseInsensitive) == 0) {
            platform::Dialogs::message(QStringLiteral("File already present in Queue list."));
            return false;
        }
    }
    return true;
}

void Queue::endFirstRunBlink()
{
    // Only a running, repeating blink is stopped. The attention state is ended on both import
    // buttons, though only Import is toggled.
    if (!FirstRunTimer->isActive() || FirstRunTimer->isSingleShot())
        return;
    FirstRunTimer->stop();
    platform::Attention::end(pbImport);
    platform::Attention::end(pbImportMany);
}

void Queue::pbImport_Action()
{
    platform::guard(QStringLiteral("Queue.pbImport.Action"), [&] {
        // ChooseFile replaces the chooser when it is set. An empty answer means the user
        // cancelled.
        const QString file = ChooseFile ? ChooseFile() : FileTypes::chooseFile(this, FileTypes::kSpecialAny);
        if (file.isEmpty())
            return;
        if (!nameTest(file) || !duplicateTest(file))
            return;
        // The blink ends only after the file has passed both tests.
        endFirstRunBlink();
        stStatus->setText(QStringLiteral("Ready."));
        startImport(file);
    });
}

void Queue::pbImport_DropObject(const QStringList& files)
{
    platform::guard(QStringLiteral("Queue.pbImport.DropObject"), [&] {
        if (files.isEmpty())
            return;
        // Only the first of several dropped files is imported. A drop neither ends the blink nor
        // changes the status.
        const QString file = files.first();
        if (!nameTest(file) || !duplicateTest(file))
            return;
        startImport(file);
    });
}

void Queue::OpenDocumentEvent(const QString& file)
{
    platform::guard(QStringLiteral("Queue.OpenDocumentEvent"), [&] {
        // Only duplicates are refused here; the .nzb name test is not applied.
        if (!duplicateTest(file))
            return;
        startImport(file);
    });
}

void Queue::pbImportMany_Action()
{
    platform::guard(QStringLiteral("Queue.pbImportMany.Action"), [&] {
        endFirstRunBlink();
        stStatus->setText(QStringLiteral("Ready."));
        ImportNZB::instance()->show();
    });
}

void Queue::startImport(const QString& file)
{
    ImportNZB* window = ImportNZB::instance();
    window->show();
    window->ImportOne(file);
}

void Queue::pbClear_Action()
{
    platform::guard(QStringLiteral("Queue.pbClear.Action"), [&] {
        {
            // The selected rows and their NZBFiles records are removed inside one transaction, and
            // the callback returns true for every ID.
            db::Transaction t(db);
            List->removeSelectedRows([&](const QVariant& id) {
                db.exec(QStringLiteral("Delete From NZBFiles where ID=?"), {id});
                return true;
            });
            t.commit();
        }
        // With the list now empty, the Downloader can no longer start or check anything.
        if (List->rowCount() == 0 && Code::DownloaderOpen)
            disableDownloaderButtons();
        Code::ClearNZB();
        SetupBar();
    });
}

void Queue::pbClearAll_Action()
{
    platform::guard(QStringLiteral("Queue.pbClearAll.Action"), [&] {
        {
            db::Transaction t(db);
            // NZBFiles, PAR2 and PAR2Files are emptied and every Unknown counter is reset in one
            // transaction. The in-memory part stack is cleared after the commit.
            db.exec(QStringLiteral("Delete from NZBFiles"));
            db.exec(QStringLiteral("Delete From PAR2"));
            db.exec(QStringLiteral("Delete From PAR2Files"));
            db.exec(QStringLiteral("Update Unknown Set Counter=0"));
            t.commit();
        }
        Code::aStack.clear();
        List->deleteAllRows();
        if (Code::DownloaderOpen)
            disableDownloaderButtons();
        Code::ClearNZB();
        SetupBar();
    });
}

void Queue::pbAdjust_Action()
{
    platform::guard(QStringLiteral("Queue.pbAdjust.Action"), [&] {
        // A result below 0 means no row is selected. The dialog is then given that row's file ID.
        const int current = List->listIndex();
        if (current < 0) {
            platform::Dialogs::message(QStringLiteral("Please click on a file."));
            return;
        }
        AdjustFilename* dialog = AdjustFilename::instance();
        dialog->show();
        dialog->raise();
        dialog->Init(List->cell(current, QueueList::kFileID));
    });
}

void Queue::pbHelp_Action()
{
    platform::guard(QStringLiteral("Queue.pbHelp.Action"),
                    [&] { platform::Desktop::openUrl(MakerPage(QStringLiteral("/help/queue.html?source=Quorvane"))); });
}

