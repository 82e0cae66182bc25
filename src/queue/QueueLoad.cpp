// Rebuilding the queue list from the database, the Downloads folder and the
// part files in the Parts folder.

#include "queue/Queue.h"

#include "app/Hints.h"
#include "core/Code.h"
#include "core/DebugLog.h"
#include "core/PartFile.h"
#include "decode/Decoder.h"
#include "decode/PlacementRecord.h"
#include "download/window/Downloader.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "queue/QueueList.h"
#include "queue/QueuePartFiles.h"
#include "queue/QueueText.h"

#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QSet>

#include <algorithm>
#include <optional>

namespace {

// A file never has more parts done than it has parts: part files left
// beside a finished file must not count it past its total, or the run
// would wait for it for ever.
qint64 cappedPartsDone(qint64 counted, const QString& totalText)
{
    if (totalText.isEmpty())
        return counted;
    return std::min(counted, QueueText::IntVal(totalText));
}

// The file name of a decode-list entry: the text after its first "-".
QString entryFilename(const QString& entry)
{
    const qsizetype dash = entry.indexOf(QLatin1Char('-'));
    return dash < 0 ? QString() : entry.mid(dash + 1);
}

}  // namespace

QSet<QString> Queue::pendingDecodes() const
{
    QSet<QString> names;
    for (const QString& entry : DecodeStack)
        names.insert(entryFilename(entry).toCaseFolded());
    std::lock_guard<std::mutex> lock(Code::DecodersLock);
    for (const Decoder* d : Code::Decoders)
        if (d && !d->ThreadFlag)
            names.insert(d->TheFilename.toCaseFolded());
    return names;
}

void Queue::Load()
{
    db::Database conn;
    if (!conn.open(Code::fGlobalDB))
        platform::Dialogs::message(QStringLiteral("Can't open Quorvane-64.sqlite database file."));
    QList<QTreeWidgetItem*> pending;  // rows made but not yet in the list
    try {
        // The Parts folder is listed while the queue is read.
        QueuePartFiles::HeadReading heads;
        DoneLoading = false;
        if (Code::DownloaderOpen)
            disableDownloaderButtons();
        DisableScreen();
        TotalParts = 0;
        List->deleteAllRows();
        stStatus->setText(QStringLiteral("Loading files..."));
        stStatus->repaint();

        // Only the columns the list shows: the part lists can be large.
        const db::Rows files = conn.query(QStringLiteral(
            "Select ID, NZBID, Filename, TotalParts, Groups, TotalBytes, Path, MD5hash16 from NZBFiles Order by TheOrder"));

        // The queued files' part files are judged on worker threads while
        // the rows are made. Each counts for the first row of its file's
        // name, as the count below has it.
        QHash<QString, qint64> firstFileOfName;
        firstFileOfName.reserve(static_cast<qsizetype>(files.size()));
        for (const db::Row& rec : files) {
            const QString key = rec.text(QStringLiteral("Filename")).toCaseFolded();
            if (!firstFileOfName.contains(key))
                firstFileOfName.insert(key, rec.text(QStringLiteral("ID")).toLongLong());
        }
        heads.Start(std::move(firstFileOfName), Code::fGlobalDB);

        auto nzbLookup = conn.prepare(QStringLiteral("Select ID, Name from NZB where ID=?"));
        struct NzbCell {
            QString name;
            QString id;
        };
        QHash<QString, NzbCell> nzbs;
        std::vector<std::pair<QTreeWidgetItem*, QString>> finishedIndexes;
        missedCompletions_.clear();
        std::optional<QSet<QString>> inHand;  // asked for only when a row needs it
        pending.reserve(static_cast<qsizetype>(files.size()));
        for (const db::Row& rec : files) {
            const QString filename = rec.text(QStringLiteral("Filename"));
            QTreeWidgetItem* item = QueueList::makeRow(filename);
            pending << item;
            const QVariant total = rec.value(QStringLiteral("TotalParts"));
            const QString totalText = total.isNull() ? QString() : QString::number(total.toLongLong());
            QueueList::setCellOf(item, 2, totalText);
            QueueList::setCellOf(item, 6, rec.text(QStringLiteral("Groups")));
            const QVariant bytes = rec.value(QStringLiteral("TotalBytes"));
            const QString totalBytes = QueueText::TotalBytesCell(bytes.toDouble(), bytes.isNull());
            QueueList::setCellOf(item, QueueList::kTotalBytes, totalBytes);

            const QVariant nzbId = rec.value(QStringLiteral("NZBID"));
            const QString nzbKey = nzbId.isNull() ? QString() : QString::number(nzbId.toLongLong());
            auto found = nzbs.constFind(nzbKey);
            if (found == nzbs.constEnd()) {
                NzbCell cell;
                if (!nzbId.isNull()) {
                    nzbLookup->reset();
                    nzbLookup->clearBindings();
                    nzbLookup->bind(1, nzbId.toLongLong());
                    if (nzbLookup->step()) {
                        cell.id = nzbLookup->column(0).toString();
                        cell.name = nzbLookup->column(1).toString();
                    }
                }
                found = nzbs.insert(nzbKey, cell);
            }
            QueueList::setCellOf(item, 7, found->name);
            QueueList::setCellOf(item, QueueList::kNZBID, found->id);
            QueueList::setCellOf(item, QueueList::kFileID, rec.text(QStringLiteral("ID")));

            const bool present = QueueText::FolderItemExists(Code::fDownloads.get(), filename).value_or(false);
            // A row not done whose Path notes a placing, or whose file
            // stands here without a note: its completion may have been cut
            // short.
            const QString noted = rec.text(QStringLiteral("Path"));
            bool missed = false;
            if ((!noted.isEmpty() || present) && decode::NotDoneValue(rec.value(QStringLiteral("MD5hash16")))) {
                if (!inHand)
                    inHand = decodesInHand();
                missed = takeMissedCompletion(filename, total.toLongLong(), noted, *inHand);
            }
            // A row its completion recorded done stays done wherever its
            // file is now: the delete policy, a move job or the user may
            // have taken it out of the Downloads folder, or a cut left it
            // under another name. Nothing of it is fetched or decoded again.
            const bool recordedDone = decode::RecordedDoneValue(rec.value(QStringLiteral("MD5hash16")));
            if (present || missed || recordedDone) {
                QueueList::setCellOf(item, 1, QStringLiteral("Yes"));
                QueueList::setCellOf(item, 3, totalText);
                QueueList::setCellOf(item, QueueList::kBytesDone, totalBytes);
            }
            if (present && QueueText::IsPar2IndexName(filename))
                finishedIndexes.emplace_back(item, filename);
        }
        List->addRows(pending);
        pending.clear();
        for (const auto& [item, name] : finishedIndexes)
            ParsePar2(*QueueText::FolderItem(Code::fDownloads.get(), name));
        List->scrollToTop();
        List->repaint();

        stStatus->setText(QStringLiteral("Scanning parts folder..."));
        stStatus->repaint();

        // Each part file counts for the first row of its file's name. The
        // counts are kept aside and written once per row at the end.
        const int rowCount = List->rowCount();
        QHash<QString, int> rowOfName;
        rowOfName.reserve(rowCount);
        std::vector<qint64> done(static_cast<size_t>(rowCount));
        std::vector<QString> totals(static_cast<size_t>(rowCount));
        std::vector<char> finished(static_cast<size_t>(rowCount));
        std::vector<char> counted(static_cast<size_t>(rowCount));
        for (int r = rowCount - 1; r >= 0; --r)  // from the bottom, so the first row of a name wins
            rowOfName.insert(List->cell(r, 0).toCaseFolded(), r);
        for (int r = 0; r < rowCount; ++r) {
            done[r] = QueueText::IntVal(List->cell(r, 3));
            totals[r] = List->cell(r, 2);
            finished[r] = List->cell(r, 1).compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0;
        }
        QSet<QString> decoding = pendingDecodes();
        int selected = -1;
        // A part file that another article of the same file name left
        // there, or one that names no article, does not count: its part is
        // fetched, and the save replaces it.
        const QStringList partNames = heads.Names();
        const std::vector<char> notTheFilesOwn = heads.NotTheFilesOwn();
        // The names are sorted: the part files of one file stand together,
        // and its row is looked up once.
        QString lastOwner;
        int lastRow = -1;
        for (qsizetype n = 0; n < partNames.size(); ++n) {
            const QStringView owner = PartFile::OwnerIn(partNames[n]);
            if (owner.isNull() || (size_t(n) < notTheFilesOwn.size() && notTheFilesOwn[size_t(n)]))
                continue;
            if (lastOwner.isNull() || owner != lastOwner) {
                lastOwner = owner.toString();
                lastRow = rowOfName.value(lastOwner.toCaseFolded(), -1);
            }
            if (lastRow < 0)
                continue;
            const int r = lastRow;
            ++done[r];
            counted[r] = 1;
            selected = r;
            if (QString::number(done[r]) == totals[r] && !finished[r]) {
                const QString filename = List->cell(r, 0);
                // A file already on the decode list or in a decoder is not
                // decoded twice.
                const QString key = filename.toCaseFolded();
                if (!decoding.contains(key)) {
                    decoding.insert(key);
                    DecodeStack.push_front(totals[r] + QLatin1Char('-') + filename);
                    UpdateFilesCount();
                }
            }
        }
        for (int r = 0; r < rowCount; ++r)
            if (counted[r])
                List->setCell(r, 3, QString::number(cappedPartsDone(done[r], totals[r])));
        if (selected >= 0)
            List->setListIndex(selected);

        SetupBar();
        stStatus->setText(List->rowCount() > 0 ? QStringLiteral("Ready. Click Start on the Downloader window.")
                                               : QStringLiteral("Ready. Click Import if you have an NZB file."));
        DoneLoading = true;
        EnableScreenOutsideRun();

        // While a run is on, Start and Check stay as the run set them: a
        // second Start would empty the stacks under live connections.
        if (Code::Downloading)
            return;
        const bool hasRows = List->rowCount() > 0;
        if (Code::FirstRun) {
            if (hasRows) {
                Downloader* d = Downloader::instance();
                d->show();
                d->pbStart->setEnabled(true);
                d->pbCheck->setEnabled(true);
                Hint2::instance()->show();
            }
        } else {
            Downloader* d = Downloader::instance();
            d->show();
            d->pbStart->setEnabled(hasRows);
            d->pbCheck->setEnabled(hasRows);
        }
    } catch (...) {
        if (!pending.isEmpty()) {
            try {
                List->addRows(pending);
            } catch (...) {
            }
        }
        platform::logUnknownError(QStringLiteral("Queue.Load"));
    }
}
