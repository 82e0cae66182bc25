// What the download side reports of single parts, and the decode list of
// files whose parts are all present.

#include "queue/Queue.h"

#include "app/App.h"
#include "core/Code.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "queue/QueueList.h"
#include "queue/QueueText.h"

#include <QProgressBar>

// The selected row is tried first, so a report for it needs no scan. Otherwise the first row from
// the top whose name matches, case aside, wins. An empty name, or a name no row holds, gives -1.
int Queue::findFileRow(const QString& filename) const
{
    if (filename.isEmpty())
        return -1;
    const int current = List->listIndex();
    if (current >= 0 && List->cell(current, 0).compare(filename, Qt::CaseInsensitive) == 0)
        return current;
    const int rows = List->rowCount();
    for (int r = 0; r < rows; ++r)
        if (List->cell(r, 0).compare(filename, Qt::CaseInsensitive) == 0)
            return r;
    return -1;
}

void Queue::PartDone(const QString& filename)
{
    platform::guard(QStringLiteral("Queue.PartDone"), [&] {
        const int r = findFileRow(filename);
        if (r < 0)
            return;
        // A part that was on its way when its file was shown done does not
        // count it past its parts: the run would wait for it for ever.
        if (List->cell(r, 1).compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0
            && QueueText::IntVal(List->cell(r, 3)) >= QueueText::IntVal(List->cell(r, 2)))
            return;
        // Column 3 counts the parts that have come, up to the total in column 2. For example, 9 of
        // 10 becomes 10, and the file is queued for decoding below.
        List->setCell(r, 3, QString::number(QueueText::IntVal(List->cell(r, 3)) + 1));
        // The reported row is selected unless it already is the one and only selection.
        if (List->listIndex() != r || List->selectedItems().size() != 1)
            List->setListIndex(r);
        Bar1->setValue(Bar1->value() + 1);
        // Both cells are compared as text, so the count must reach the exact spelling of the
        // total.
        if (List->cell(r, 3) == List->cell(r, 2)) {
            // Each entry reads "total-name", as in "10-movie.rar". Entries go in at the front
            // while FeedDecoder takes them from the back, so files are handed out in the order
            // they completed.
            DecodeStack.push_front(List->cell(r, 2) + QLatin1Char('-') + List->cell(r, 0));
            App::instance()->CheckDecoders();
            UpdateFilesCount();
        }
    });
}

void Queue::UpdatePartErrors(const Part& part)
{
    platform::guard(QStringLiteral("Queue.UpdatePartErrors"), [&] {
        const int r = findFileRow(part.Filename);
        if (r < 0)
            return;
        // Column 4 counts the file's failed parts, one for each report. A report for a file no row
        // holds is dropped.
        List->setCell(r, 4, QString::number(QueueText::IntVal(List->cell(r, 4)) + 1));
    });
}

void Queue::RemoveFromActiveParts(const QString& messageID)
{
    platform::guard(QStringLiteral("Queue.RemoveFromActiveParts"), [&] {
        // aActiveParts is shared with other threads, so it is changed only under PartLock.
        std::lock_guard<std::mutex> lock(Code::PartLock);
        Code::aActiveParts.remove(messageID);
    });
}

// Gives back the oldest waiting entry, or an empty string when none waits.
QString Queue::FeedDecoder()
{
    QString entry;
    platform::guard(QStringLiteral("Queue.FeedDecoder"), [&] {
        if (DecodeStack.empty())
            return;
        {
            std::lock_guard<std::mutex> lock(Code::csDecodeLock);
            entry = DecodeStack.back();
            DecodeStack.pop_back();
        }
        UpdateFilesCount();
    });
    return entry;
}

// total and done add up the byte columns. left adds up the parts still to come, column 2 minus
// column 3 on each row: rows 10/4 and 5/5 give 6.
void Queue::SumByteTotals(double& total, double& done, qint64& left)
{
    total = 0;
    done = 0;
    left = 0;
    platform::guard(QStringLiteral("Queue.SumByteTotals"), [&] {
        for (int r = 0; r < List->rowCount(); ++r) {
            total += QueueText::Val(List->cell(r, QueueList::kTotalBytes));
            done += QueueText::Val(List->cell(r, QueueList::kBytesDone));
            left = static_cast<qint64>(static_cast<double>(left) + QueueText::Val(List->cell(r, 2))
                                       - QueueText::Val(List->cell(r, 3)));
        }
    });
}

// Queues every selected file that has at least one part, whether its parts are all present or not.
// A current row is needed first. The wanted rows are counted beforehand, so the question can name
// the file or give the count.
void Queue::ForceAssemble()
{
    platform::guard(QStringLiteral("Queue.ForceAssemble"), [&] {
        const int current = List->listIndex();
        if (current < 0) {
            platform::Dialogs::message(QStringLiteral("Please select a file on the Queue window first."));
            return;
        }
        const int rows = List->rowCount();
        auto wanted = [&](int r) { return List->isSelected(r) && QueueText::Val(List->cell(r, 3)) > 0; };
        int count = 0;
        for (int r = 0; r < rows; ++r)
            if (wanted(r))
                ++count;
        if (count == 0) {
            platform::Dialogs::message(QStringLiteral("No parts found for the file(s) you selected."));
            return;
        }
        const QString first = count == 1
            ? QStringLiteral("Force decoding of ") + List->cell(current, 0) + QStringLiteral("?")
            : QStringLiteral("Force decoding of ") + QString::number(count) + QStringLiteral(" files?");
        if (!platform::Dialogs::cautionOkCancel(first + Code::CRLF + QStringLiteral("(Make sure the Decoder is on.)"),
                                         QStringLiteral("Quorvane")))
            return;
        for (int r = 0; r < rows; ++r) {
            if (!wanted(r))
                continue;
            // The entry carries the file's total from column 2, not the number of parts present.
            DecodeStack.push_front(List->cell(r, 2) + QLatin1Char('-') + List->cell(r, 0));
            UpdateFilesCount();
        }
    });
}

bool Queue::_mForceDecode_Action()
{
    platform::guard(QStringLiteral("Queue.mForceDecode"), [&] { ForceAssemble(); });
    return false;
}
