// The queue feeder: stacks the parts that the queued files still lack on
// the global part stack, one file per tick, while the stack runs low.

#include "queue/Queue.h"

#include "core/Code.h"
#include "core/DebugLog.h"
#include "core/PartFile.h"
#include "platform/Guard.h"
#include "queue/QueueList.h"
#include "queue/QueueText.h"

#include <QFile>
#include <QTimer>

namespace {

// The stack is refilled only once it holds this many parts or fewer.
constexpr size_t kLowStack = 100;

}  // namespace

void Queue::StartFeeder()
{
    platform::guard(QStringLiteral("Queue.StartFeeder"), [&] {
        if (List->rowCount() == 0)
            return;
        List->setListIndex(0);
        Code::FeedListPointer = 0;
        tFeed->start();
    });
}

void Queue::tFeed_Action()
{
    platform::guard(QStringLiteral("Queue.tFeed.Action"), [&] {
        if (Code::StopFlag) {
            tFeed->stop();
            return;
        }
        if (Code::aStack.size() > kLowStack)
            return;
        if (AllFilesMarkedAsDone()) {
            tFeed->stop();
            return;
        }
        const int rows = List->rowCount();
        if (rows == 0)
            return;
        // Rows may have gone since the last tick: start again from the top.
        if (Code::FeedListPointer < 0 || Code::FeedListPointer >= rows)
            Code::FeedListPointer = 0;
        for (;;) {
            const int r = static_cast<int>(Code::FeedListPointer);
            const bool needsNothing =
                List->cell(r, 1).compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0
                || QueueText::Val(List->cell(r, 3)) >= QueueText::Val(List->cell(r, 2));
            if (!needsNothing)
                break;
            ++Code::FeedListPointer;
            if (Code::FeedListPointer >= rows) {
                Code::FeedListPointer = 0;
                return;
            }
        }
        const int r = static_cast<int>(Code::FeedListPointer);
        const QString id = List->cell(r, QueueList::kFileID);
        // The next row is due next tick, whatever this one brings.
        ++Code::FeedListPointer;
        if (Code::FeedListPointer >= rows)
            Code::FeedListPointer = 0;
        const db::Row rec = db.first(QStringLiteral("Select Filename, Parts, Groups from NZBFiles where ID=?"),
                                     {List->fileID(r)});
        if (rec.columnCount() == 0) {
            Code::WriteDebug(QStringLiteral("Feeder"), QStringLiteral("Couldn't read in data for NZBFiles ID=") + id);
            return;
        }
        const QString filename = rec.text(QStringLiteral("Filename"));
        // A file that has come to stand in the Downloads folder since the
        // load needs none of its parts, and none is fetched: its row is
        // shown as the load shows such a file, or the run would wait for
        // those parts for ever. Nothing is recorded.
        if (QueueText::FolderItemExists(Code::fDownloads.get(), filename).value_or(false)) {
            showPresentFile(r);
            return;
        }
        AddToStack(filename, rec.text(QStringLiteral("Parts")), rec.text(QStringLiteral("Groups")));
    });
}

void Queue::showPresentFile(int r)
{
    List->setCell(r, 1, QStringLiteral("Yes"));
    List->setCell(r, 3, List->cell(r, 2));
    List->setCell(r, QueueList::kBytesDone, List->cell(r, QueueList::kTotalBytes));
}

bool Queue::AllFilesMarkedAsDone()
{
    try {
        for (int r = 0; r < List->rowCount(); ++r) {
            const double lacking = QueueText::Val(List->cell(r, 2)) - QueueText::Val(List->cell(r, 3));
            // Parts given up for this run are settled too.
            if (lacking != 0
                && !(lacking > 0 && static_cast<double>(Code::aGivenUpParts.countFor(List->cell(r, 0))) >= lacking))
                return false;
        }
        Code::WriteDebug(QStringLiteral("Queue.tFeed.AllFilesMarkedAsDone "),
                         QStringLiteral("All files in Queue set to 'Done'."));
        Code::AllFilesDone = true;
        return true;
    } catch (...) {
        platform::logUnknownError(QStringLiteral("Queue.tFeed.AllFilesMarkedAsDone"));
        return false;
    }
}

void Queue::AddToStack(const QString& Filename, const QString& Parts, const QString& Groups)
{
    platform::guard(QStringLiteral("QueueFeeder.AddToStack"), [&] {
        // A finished file, or a name the Downloads folder cannot hold, needs
        // none of its parts.
        const std::optional<bool> finished = QueueText::FolderItemExists(Code::fDownloads.get(), Filename);
        if (!finished || *finished)
            return;
        // A name that the Parts folder cannot hold gives no part file at all.
        const QByteArray encodedName = QFile::encodeName(Filename);
        if (Filename.contains(QChar(0)) || !QueueText::FolderItem(Code::fParts.get(), Filename))
            return;

        struct Entry {
            QString messageID;
            qint64 number;
            double bytes;
        };
        std::vector<Entry> wanted;
        std::vector<QByteArray> partNames;
        std::vector<QString> partIDs;
        for (QStringView entry : QStringView(Parts).split(QLatin1Char('\t'))) {
            // number-bytes-message-id; the message-id may hold "-" itself.
            const qsizetype first = entry.indexOf(QLatin1Char('-'));
            const qsizetype second = first < 0 ? -1 : entry.indexOf(QLatin1Char('-'), first + 1);
            // Without a message-id there is nothing a server could be asked for.
            if (second < 0 || second + 1 >= entry.size())
                continue;
            QString messageID = entry.mid(second + 1, 999999).toString();
            if (Code::aActiveParts.contains(messageID) || Code::aGivenUpParts.contains(messageID))
                continue;
            const qint64 number = QueueText::IntVal(entry.left(first));
            QByteArray partName = PartFile::Name(encodedName, number);
            if (partName.size() > 255)
                continue;
            partIDs.push_back(messageID);
            wanted.push_back({std::move(messageID), number, QueueText::Val(entry.mid(first + 1, second - first - 1))});
            partNames.push_back(std::move(partName));
        }
        // A part file left by another article of this file name (a file of
        // that name cleared before) is not this part: it is fetched.
        const std::vector<char> saved = QueueText::SavedParts(Code::fParts.get(), partNames, partIDs);

        const QStringList groups = Groups.split(QLatin1Char(','));
        for (size_t i = 0; i < wanted.size(); ++i) {
            // A message-id can stand twice in one list: the first one counts.
            if (saved[i] || Code::aActiveParts.contains(wanted[i].messageID))
                continue;
            Code::aActiveParts.add(wanted[i].messageID);
            auto part = std::make_shared<Part>();
            part->MessageID = std::move(wanted[i].messageID);
            part->Number = wanted[i].number;
            part->Filename = Filename;
            part->Bytes = wanted[i].bytes;
            part->aGroups = groups;
            part->iGroups = 0;
            Code::aStack.push_front(std::move(part));
        }
    });
}
