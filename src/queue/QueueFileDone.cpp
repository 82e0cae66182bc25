// File completion: what the queue does with a file a decoder has placed in
// the Downloads folder, and the renaming of obfuscated files against the
// names their PAR2 set records.

#include "queue/Queue.h"

#include "core/Code.h"
#include "core/DebugLog.h"
#include "core/Digests.h"
#include "core/JobRenames.h"
#include "core/TextUtils.h"
#include "decode/FinishedFile.h"
#include "platform/Desktop.h"
#include "platform/Guard.h"
#include "queue/PostProcessNames.h"
#include "queue/QueueList.h"
#include "queue/QueueText.h"

#include <QFileInfo>

namespace PostProcessNames {

bool IsFirstVolume(const QString& name)
{
    const QString lower = name.toLower();
    if (lower.endsWith(QLatin1String("part1.rar")) || lower.endsWith(QLatin1String("part01.rar"))
        || lower.endsWith(QLatin1String("part001.rar")))
        return true;
    return lower.endsWith(QLatin1String(".rar")) && !lower.contains(QLatin1String(".part"));
}

bool IsParFile(const QString& name)
{
    return name.endsWith(QLatin1String(".par"), Qt::CaseInsensitive)
        || name.endsWith(QLatin1String("par2"), Qt::CaseInsensitive);
}

}  // namespace PostProcessNames

namespace {

void renameInJobTables(const QString& oldName, const QString& newName)
{
    Code::UpdateParJobFiles(oldName, newName);
    Code::UpdateRarJobFiles(oldName, newName);
    Code::UpdateMoveJobFiles(oldName, newName);
}

// Records a finished file: its MD5-16K value, its path and, when
// `bodyName` is given, the name found in its body, in one transaction, so
// that a cut leaves either the row as it was (its placing note still
// there, for the next load to finish) or the whole record.
//
// The body's name becomes the row's name only when no other queued or held
// file has taken it since the decoder checked it: the check and the rename
// are one step under the write lock. Otherwise the row keeps its queue
// name and the finished file goes back to that name before the record is
// written, so that the row and the Downloads folder agree; finishedPath
// then names the file where it stands.
//
// False when nothing was recorded; `renamed` says whether the row took
// the body's name.
bool recordCompletion(db::Database& db, const QString& queueName, const QString& bodyName, const QString& value,
                      QString& finishedPath, bool& renamed)
{
    const QString place = QStringLiteral("Queue.FileDone");
    renamed = false;
    try {
        db::Transaction t(db, db::Transaction::Lock::Immediate);
        if (!t.ok())
            return false;
        qint64 id = -1;
        if (!bodyName.isEmpty()) {
            const db::Row self = db.first(QStringLiteral("Select ID from NZBFiles where Filename=?"), {queueName});
            if (self.columnCount() > 0)
                id = self.integer(QStringLiteral("ID"));
        }
        const bool takeName = id >= 0 && !Code::NameTaken(db, bodyName, id);
        if (!bodyName.isEmpty() && !takeName) {
            const QFileInfo finished(finishedPath);
            const QString back = finished.absolutePath() + QLatin1Char('/') + queueName;
            if (finished.fileName() != queueName) {
                if (decode::MoveNoReplace(finished.absoluteFilePath(), back) == decode::MoveResult::Moved) {
                    Code::WriteDebug(place, QStringLiteral("Not renamed, the name is taken: ") + bodyName
                                                + QStringLiteral(", it keeps ") + queueName);
                    finishedPath = QFileInfo(back).absoluteFilePath();
                } else {
                    Code::WriteDebug(place, QStringLiteral("Can't give ") + bodyName
                                                + QStringLiteral(" back its queue name: ") + queueName);
                }
            }
        }
        bool ok = db.exec(QStringLiteral("Update NZBFiles Set MD5hash16=?, Path=? where (Filename=?)"),
                          {value, finishedPath, queueName});
        if (ok && takeName)
            ok = db.exec(QStringLiteral("Update NZBFiles Set Filename=? where ID=?"), {bodyName, id});
        if (!ok || !t.commit())
            return false;
        renamed = takeName;
        return true;
    } catch (const db::Error&) {
        return false;
    }
}

// Whether `path` is a file with the MD5-16K value `value`.
bool carriesValue(const QString& path, const QString& value)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    const QString md5 = Code::CalcMD5hash16(path);
    return !md5.isEmpty() && md5 + QLatin1Char('-') + QString::number(info.size()) == value;
}

}  // namespace

void Queue::FileDone(const QString& Filename, const QString& RealFilename, const QString& finishedFile)
{
    platform::guard(QStringLiteral("Queue.FileDone"), [&] {
        UpdateFilesCount();

        const QFileInfo finished(finishedFile);
        const QString value = Code::CalcMD5hash16(finishedFile) + QLatin1Char('-') + QString::number(finished.size());

        // The file's row: the selected row when it shows the file, else the
        // first that does.
        int row = -1;
        if (List->rowCount() > 0) {
            if (List->listIndex() < 0)
                List->setListIndex(0);
            const int selected = List->listIndex();
            if (List->cell(selected, 0).compare(Filename, Qt::CaseInsensitive) == 0) {
                row = selected;
                Code::WriteDebug(QStringLiteral("Queue.FileDone"),
                                 QStringLiteral("Ready to marke line as 'Yes': ") + QString::number(row));
            } else {
                for (int r = 0; r < List->rowCount() && row < 0; ++r)
                    if (List->cell(r, 0).compare(Filename, Qt::CaseInsensitive) == 0)
                        row = r;
            }
        }

        // The body's name is carried into the queue only for a file the
        // list shows.
        QString finishedPath = finished.absoluteFilePath();
        bool renamed = false;
        if (!recordCompletion(db, Filename, row >= 0 ? RealFilename : QString(), value, finishedPath, renamed)) {
            // Not recorded: the row keeps its placing note, and the next
            // load finishes the completion. Nothing counts it done now.
            Code::WriteDebug(QStringLiteral("Queue.FileDone"),
                             QStringLiteral("Can't record the finished file, left for the next load: ") + Filename);
            return;
        }

        if (Code::IsAncillary(RealFilename) && !Code::GlobalAncillary.contains(RealFilename, Qt::CaseInsensitive))
            Code::GlobalAncillary.append(RealFilename);

        if (List->rowCount() == 0)
            return;

        QString completed = Filename;
        qint64 nzbID = 0;
        bool haveNzb = false;
        if (row >= 0) {
            List->setCell(row, 1, QStringLiteral("Yes"));
            List->setCell(row, QueueList::kBytesDone, List->cell(row, QueueList::kTotalBytes));
            if (renamed) {
                completed = RealFilename;
                List->setCell(row, 0, RealFilename);
                Code::QueueNamesChanged();
                renameInJobTables(Filename, RealFilename);
            }
            List->setListIndex(row);
            nzbID = QueueText::IntVal(List->cell(row, QueueList::kNZBID));
            haveNzb = true;
        } else {
            // No row shows the file (held, removed or renamed meanwhile):
            // its NZB is the one its table row names, when it has one.
            const db::Row rec = db.first(QStringLiteral("Select NZBID from NZBFiles where Filename=?"), {Filename});
            if (rec.columnCount() > 0 && !rec.value(0).isNull()) {
                nzbID = rec.value(0).toLongLong();
                haveNzb = true;
            }
        }

        if (QueueText::IsPar2IndexName(completed))
            ParsePar2(finishedPath);
        if (haveNzb)
            DeObfuscate(nzbID, completed);
        StartPar(completed, nzbID);
    });
}

void Queue::DeObfuscate(qint64 nzbID, QString& filename)
{
    const QString place = QStringLiteral("Queue.DeObfuscate");
    platform::guard(place, [&] {
        db::Database conn;
        if (!conn.open(Code::fGlobalDB)) {
            platform::Desktop::beep();
            Code::WriteDebug(place, QStringLiteral("Can't open Quorvane-64.sqlite database file."));
            return;
        }
        const db::Rows files = conn.query(
            QStringLiteral("Select ID, Filename, Path, MD5hash16 from NZBFiles where (MD5hash16<>'none') and (NZBID=?)"),
            {nzbID});
        for (const db::Row& file : files) {
            const db::Row recorded = conn.first(
                QStringLiteral("Select Filename from PAR2Files where MD5hash16=? Order by ID"), {file.text(QStringLiteral("MD5hash16"))});
            if (recorded.columnCount() == 0)
                continue;
            const qint64 id = file.integer(QStringLiteral("ID"));
            const QString oldName = file.text(QStringLiteral("Filename"));
            const QString newName = recorded.text(QStringLiteral("Filename"));
            if (oldName.compare(newName, Qt::CaseInsensitive) == 0)
                continue;
            // The name comes from a downloaded PAR2 file: it must name an
            // item beside the file, never a path elsewhere.
            if (!decode::IsPlainName(newName)) {
                Code::WriteDebug(place, QStringLiteral("Not a file name, not renamed to: ") + newName);
                continue;
            }

            // The file stands at its recorded path or, after a cut between
            // the steps below, still under its row's name beside it. A
            // file found under the row's name is renamed only when it is
            // the file the row recorded: another may have taken that name.
            const QString path = file.text(QStringLiteral("Path"));
            QString currentPath;
            if (!path.isEmpty()) {
                const QFileInfo recordedFile(path);
                const QString besideName = recordedFile.absolutePath() + QLatin1Char('/') + oldName;
                if (recordedFile.exists())
                    currentPath = recordedFile.absoluteFilePath();
                else if (decode::IsPlainName(oldName) && QFileInfo::exists(besideName)
                         && carriesValue(besideName, file.text(QStringLiteral("MD5hash16"))))
                    currentPath = QFileInfo(besideName).absoluteFilePath();
            }
            const bool onDisk = !currentPath.isEmpty();
            const QString newPath =
                onDisk ? QFileInfo(QFileInfo(currentPath).absolutePath() + QLatin1Char('/') + newName).absoluteFilePath()
                       : QString();
            const bool moveNeeded = onDisk && currentPath != newPath;

            // Another queued or held file with the name would take this
            // file's place in the Downloads folder and share its part
            // files: the name is checked under the write lock, and checked
            // again when the row takes it.
            //
            // The row's path changes first, then the file, then the row's
            // name: a cut between them leaves a done row whose file stands
            // under its recorded name or at its recorded path, which the
            // next start counts as done and the next pass finishes.
            if (moveNeeded) {
                db::Transaction t(conn, db::Transaction::Lock::Immediate);
                if (!t.ok() || Code::NameTaken(conn, newName, id)) {
                    Code::WriteDebug(place, QStringLiteral("Not renamed, the name is taken: ") + newName);
                    continue;
                }
                if (!conn.exec(QStringLiteral("Update NZBFiles Set Path=? where ID=?"), {newPath, id}) || !t.commit()) {
                    Code::WriteDebug(place, QStringLiteral("Something went wrong when trying to rename: ") + path);
                    continue;
                }
                Code::WriteDebug(place, QStringLiteral("Renaming obfuscated filename from: '")
                                            + QFileInfo(currentPath).fileName() + QStringLiteral("' to '") + newName
                                            + QStringLiteral("'"));
                const decode::MoveResult moved = decode::MoveNoReplace(currentPath, newPath);
                if (moved != decode::MoveResult::Moved) {
                    // Another item has that name, or the rename failed: the
                    // file, its row and the queue keep the old name.
                    conn.exec(QStringLiteral("Update NZBFiles Set Path=? where ID=?"), {currentPath, id});
                    Code::WriteDebug(place, moved == decode::MoveResult::TargetExists
                                                ? QStringLiteral("Not renamed, the name is taken: ") + newName
                                                : QStringLiteral("Something went wrong when trying to rename: ") + path);
                    continue;
                }
            }
            bool stored = false;
            {
                db::Transaction t(conn, db::Transaction::Lock::Immediate);
                stored = t.ok() && !Code::NameTaken(conn, newName, id)
                    && conn.exec(QStringLiteral("Update NZBFiles Set Filename=? where ID=?"), {newName, id})
                    && (!onDisk || conn.exec(QStringLiteral("Update NZBFiles Set Path=? where ID=?"), {newPath, id}))
                    && t.commit();
            }
            if (!stored) {
                // The row keeps the old name: so does the file.
                if (moveNeeded && decode::MoveNoReplace(newPath, currentPath) == decode::MoveResult::Moved)
                    conn.exec(QStringLiteral("Update NZBFiles Set Path=? where ID=?"), {currentPath, id});
                Code::WriteDebug(place, QStringLiteral("Something went wrong when trying to rename: ") + path);
                continue;
            }
            Code::QueueNamesChanged();

            if (filename.compare(oldName, Qt::CaseInsensitive) == 0)
                filename = newName;
            for (int r = 0; r < List->rowCount(); ++r) {
                if (List->cell(r, 0).compare(oldName, Qt::CaseInsensitive) == 0) {
                    List->setCell(r, 0, newName);
                    List->setListIndex(r);
                    break;
                }
            }
            if (!onDisk) {
                Code::WriteDebug(place, QStringLiteral("Something went wrong when trying to rename: ") + path);
                continue;
            }
            renameInJobTables(oldName, newName);
        }
    });
}
