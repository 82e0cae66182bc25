// Completions cut short between a decoder's placing of a file and the
// queue's record of it. The row's Path notes where the file will end
// (decode/PlacementRecord.h), or, without a note, the file stands under
// its queue name beside its own part files; the load finds such rows, and
// the window's interface tick finishes them as the decoder's hand-over
// would have.

#include "queue/Queue.h"

#include "app/App.h"
#include "check/CheckText.h"
#include "core/Code.h"
#include "core/DebugLog.h"
#include "core/TextUtils.h"
#include "decode/Decoder.h"
#include "decode/FinishedFile.h"
#include "decode/PlacementRecord.h"
#include "download/protocol/PartFile.h"
#include "platform/Guard.h"
#include "queue/QueuePartFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString partPath(const QString& filename, qint64 number)
{
    return Code::fParts.get() + QLatin1Char('/') + CheckText::PartFileName(filename, number);
}

bool anyPartLeft(const QString& filename, qint64 totalParts)
{
    for (qint64 n = 1; n <= totalParts; ++n)
        if (QFileInfo::exists(partPath(filename, n)))
            return true;
    return false;
}

// A database error counts as taken: the file then keeps its queue name.
bool nameTakenIn(db::Database& conn, const QString& name)
{
    try {
        return Code::NameTaken(conn, name);
    } catch (const db::Error&) {
        return true;
    }
}

bool present(const QString& path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); }

// The part files left of `filename` that hold its own articles, in order:
// one that an earlier file of the name left tells nothing of this one.
QStringList ownPartFiles(const QString& filename, qint64 totalParts, const QString& partList)
{
    const QMultiHash<qint64, QByteArray> articles = QueuePartFiles::ArticlesByNumber(partList);
    QStringList parts;
    for (qint64 n = 1; n <= totalParts; ++n) {
        const QString path = partPath(filename, n);
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            continue;
        if (QueuePartFiles::StandsFor(PartFile::NamedIn(in.read(PartFile::kHeadBytes)), articles, n))
            parts.append(path);
    }
    return parts;
}

// The name the articles in `parts` give their file, read as the decoder
// reads it: from the first part that carries one.
QString nameInParts(const QStringList& parts)
{
    for (const QString& path : parts) {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            continue;
        const QString name = Decoder::CleanFilenameInBody(in.readAll());
        if (!name.isEmpty())
            return name;
    }
    return QString();
}

}  // namespace

QSet<QString> Queue::decodesInHand() const
{
    QSet<QString> names = pendingDecodes();
    std::lock_guard<std::mutex> lock(Code::DecodersLock);
    for (const Decoder* d : Code::Decoders) {
        if (!d)
            continue;
        std::lock_guard<std::mutex> fields(d->fieldsLock);
        if (d->CallQueueFileDone)
            names.insert(d->pTheFilename.toCaseFolded());
    }
    return names;
}

bool Queue::takeMissedCompletion(const QString& filename, qint64 totalParts, const QString& notedPath,
                                 const QSet<QString>& inHand)
{
    const QString folder = Code::fDownloads.get();
    if (folder.isEmpty() || !decode::IsPlainName(filename))
        return false;
    // A decoder still at work on the file finishes it itself.
    if (inHand.contains(filename.toCaseFolded()))
        return false;

    MissedCompletion missed;
    missed.filename = filename;
    const QString own = folder + QLatin1Char('/') + filename;
    if (notedPath.isEmpty()) {
        // No note: the file was placed by a run that wrote none. The
        // decoder places the file under its queue name before it removes
        // the part files, so the file there with its own parts still
        // beside it is a completion cut in between.
        if (!present(own))
            return false;
        const db::Row listed = db.first(QStringLiteral("Select Parts from NZBFiles where Filename=?"), {filename});
        const QStringList parts =
            ownPartFiles(filename, totalParts, listed.columnCount() > 0 ? listed.text(QStringLiteral("Parts")) : QString());
        if (parts.isEmpty())
            return false;
        missed.finishedFile = own;
        const QString bodyName = nameInParts(parts);
        if (!bodyName.isEmpty() && bodyName.compare(filename, Qt::CaseInsensitive) != 0
            && decode::IsPlainName(bodyName) && !present(folder + QLatin1Char('/') + bodyName)
            && !nameTakenIn(db, bodyName))
            missed.renameTo = folder + QLatin1Char('/') + bodyName;
        // The note goes before the part files: a cut from here on, or a
        // quit before the completion is finished, leaves it for the next
        // start to find as the decoder's own.
        const QString finalPath =
            QFileInfo(missed.renameTo.isEmpty() ? own : missed.renameTo).absoluteFilePath();
        if (!decode::RecordPlacement(filename, finalPath))
            return false;
    } else {
        const QFileInfo noted(notedPath);
        // Only a note of this Downloads folder, for a name it can hold.
        if (!noted.isAbsolute()
            || QDir::cleanPath(noted.absolutePath()) != QDir::cleanPath(QDir(folder).absolutePath()))
            return false;
        const QString finalName = noted.fileName();
        if (!decode::IsPlainName(finalName))
            return false;
        if (present(own)) {
            // Placed under the queue name; the part files, the rename and
            // the record were cut.
            missed.finishedFile = own;
            if (finalName != filename)
                missed.renameTo = folder + QLatin1Char('/') + finalName;
        } else if (finalName != filename && present(noted.absoluteFilePath()) && !anyPartLeft(filename, totalParts)) {
            // Renamed to the body's name; the record was cut. The decoder
            // removes the part files before it renames: with parts still
            // there, the file under that name is not this row's.
            missed.finishedFile = noted.absoluteFilePath();
            missed.realFilename = finalName;
        } else {
            // Cut before the file was placed: it is joined and decoded again.
            return false;
        }
    }
    Code::WriteDebug(QStringLiteral("Queue.Load"), QStringLiteral("Completion cut short, to be finished: ") + filename);
    for (qint64 n = 1; n <= totalParts; ++n)
        QFile::remove(partPath(filename, n));
    missedCompletions_.push_back(std::move(missed));
    return true;
}

void Queue::FinishMissedCompletions()
{
    if (missedCompletions_.empty())
        return;
    const QString place = QStringLiteral("Queue.FinishMissedCompletions");
    platform::guard(place, [&] {
        // The quit starts nothing: the notes stay, and the next start
        // finishes these completions whole.
        if (App::instance()->quitting())
            return;
        std::vector<MissedCompletion> missed;
        missed.swap(missedCompletions_);
        for (const MissedCompletion& m : missed) {
            QString finished = m.finishedFile;
            QString real = m.realFilename;
            if (!present(finished))
                continue;  // gone meanwhile: the next load looks again
            if (!m.renameTo.isEmpty()) {
                const QString name = QFileInfo(m.renameTo).fileName();
                if (decode::MoveNoReplace(finished, m.renameTo) == decode::MoveResult::Moved) {
                    finished = m.renameTo;
                    real = name;
                    Code::WriteDebug(place, QStringLiteral("Renamed: ") + m.filename
                                                + QStringLiteral(" to filename found in body: ") + name);
                } else {
                    Code::WriteDebug(place, QStringLiteral("Can't rename ") + m.filename + QStringLiteral(" to ") + name
                                                + QStringLiteral(", it keeps its name."));
                }
            }
            Code::WriteDebug(place, QStringLiteral("Finishing the completion of: ") + m.filename);
            FileDone(m.filename, real, finished);
        }
    });
}
