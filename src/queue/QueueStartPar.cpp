// Starting post-processing after a completed file: the repair of a PAR2
// set whose files are all present, or, once the whole queue is present, a
// repair, an extraction or the Downloads folder for the user.

#include "queue/Queue.h"

#include "app/App.h"
#include "core/Code.h"
#include "core/DebugLog.h"
#include "core/TextUtils.h"
#include "decode/PlacementRecord.h"
#include "platform/Desktop.h"
#include "platform/Guard.h"
#include "postprocess/jobs/ParJob.h"
#include "postprocess/jobs/RarJob.h"
#include "postprocess/move/MoveJob.h"
#include "postprocess/par/Par.h"
#include "postprocess/rar/Rar.h"
#include "queue/PostProcessNames.h"
#include "queue/QueueText.h"

#include <QFileInfo>
#include <QSet>

#include <optional>
#include <vector>

namespace {

void log(const QString& place, const QString& text) { Code::WriteDebug(place, text); }

// The path of a file present in the Downloads folder.
std::optional<QString> present(const QString& name)
{
    const std::optional<QString> path = QueueText::FolderItem(Code::fDownloads.get(), name);
    if (!path || !QFileInfo::exists(*path))
        return std::nullopt;
    return path;
}

}  // namespace

void Queue::StartPar(const QString& filename, qint64 nzbID)
{
    const QString place = QStringLiteral("Queue.StartPar");
    platform::guard(place, [&] {
        log(place, QStringLiteral("Entering..."));

        // The quit would close a window started now before its tool ran,
        // and a set flagged now would never be started again by itself:
        // the completion stays recorded, the rest waits for the user.
        if (App::instance()->quitting()) {
            log(place, QStringLiteral("Quitting, post-processing left for the user: ") + filename);
            return;
        }

        if (Code::ParJobOpen || Code::RarJobOpen || Code::MoveJobOpen) {
            if (Code::ParJobOpen)
                ParJob::instance()->CheckFiles();
            if (Code::RarJobOpen)
                RarJob::instance()->CheckFiles();
            if (Code::MoveJobOpen)
                MoveJob::instance()->CheckFiles();
            log(place, QStringLiteral("Exiting: job window open."));
            return;
        }

        // The first present, non-ancillary first volume met by any scan.
        QString firstVolume;
        auto consider = [&](const QString& name, const QString& path) {
            if (firstVolume.isEmpty() && !Code::IsAncillary(name) && PostProcessNames::IsFirstVolume(name))
                firstVolume = path;
        };
        // Whether every non-ancillary member of the set is present; the
        // first missing one is logged and ends the scan.
        auto setComplete = [&](qint64 setID, const QString& logPlace) {
            const db::Rows members =
                db.query(QStringLiteral("Select Filename from PAR2Files where PAR2ID=? Order by ID"), {setID});
            if (members.empty())
                return false;
            for (const db::Row& m : members) {
                const QString name = m.text(QStringLiteral("Filename"));
                if (Code::IsAncillary(name))
                    continue;
                const std::optional<QString> path = present(name);
                if (!path) {
                    log(logPlace, QStringLiteral("File not done yet: ") + name);
                    return false;
                }
                consider(name, *path);
            }
            return true;
        };

        // The completed file is a set's index file.
        if (QueueText::IsPar2IndexName(filename)) {
            const db::Row set = db.first(QStringLiteral("Select ID from PAR2 where Filename=?"), {filename});
            if (set.columnCount() > 0) {
                const qint64 setID = set.integer(QStringLiteral("ID"));
                if (setComplete(setID, QStringLiteral("Queue.StartPar#1"))) {
                    if (const std::optional<QString> index = present(filename)) {
                        StartParAndFlag(*index, firstVolume, setID);
                        log(QStringLiteral("Queue.StartPar#1"), QStringLiteral("Calling StartParAndFlag with:") + filename);
                    }
                    return;
                }
            }
        }

        // The completed file is a member of a set not yet started.
        const db::Row member =
            db.first(QStringLiteral("Select PAR2ID, Done from PAR2Files where Filename=? Order by ID"), {filename});
        if (member.columnCount() > 0 && member.text(QStringLiteral("Done")) != QLatin1String("y")) {
            const qint64 setID = member.integer(QStringLiteral("PAR2ID"));
            if (!setComplete(setID, QStringLiteral("Queue.StartPar#2")))
                return;
            const db::Row set = db.first(QStringLiteral("Select Filename from PAR2 where ID=?"), {setID});
            if (set.columnCount() == 0) {
                log(place, QStringLiteral("Can't find PAR2 record for completed file."));
            } else {
                const QString indexName = set.text(QStringLiteral("Filename"));
                if (const std::optional<QString> index = present(indexName)) {
                    StartParAndFlag(*index, firstVolume, setID);
                    log(QStringLiteral("Queue.StartPar#2"), QStringLiteral("Calling StartParAndFlag with:") + indexName);
                    return;
                }
            }
        }

        // The whole queue: nothing happens until every file is present.
        // Another NZB of which a finished file was taken away since (by the
        // delete policy, a move job or the user) is left out whole: what of
        // it still stands is no release to repair or extract again; a file
        // of it still to come is waited for. The completing file's own NZB
        // always counts, as a repair may move a set's file aside for a while.
        const db::Rows files = db.query(QStringLiteral("Select Filename, NZBID, MD5hash16 from NZBFiles Order by ID"));
        struct File {
            QString name;
            std::optional<QString> path;
            std::optional<qint64> nzb;
            bool recordedDone = false;
        };
        std::vector<File> queued;
        queued.reserve(files.size());
        QSet<qint64> goneNzbs;
        for (const db::Row& f : files) {
            File file;
            file.name = f.text(QStringLiteral("Filename"));
            file.path = present(file.name);
            if (const QVariant nzb = f.value(QStringLiteral("NZBID")); !nzb.isNull())
                file.nzb = nzb.toLongLong();
            file.recordedDone = decode::RecordedDoneValue(f.value(QStringLiteral("MD5hash16")));
            if (file.nzb && *file.nzb != nzbID && file.recordedDone && !file.path)
                goneNzbs.insert(*file.nzb);
            queued.push_back(std::move(file));
        }
        QStringList names;
        QStringList paths;
        for (const File& file : queued) {
            if (file.nzb && goneNzbs.contains(*file.nzb)) {
                if (!file.path && !file.recordedDone)
                    return;  // a file of it still to come is waited for
                continue;
            }
            if (!file.path)
                return;
            const QString& name = file.name;
            const QString& path = *file.path;
            names << name;
            paths << path;
            consider(name, path);
        }
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (!PostProcessNames::IsParFile(names[i]))
                continue;
            if (Par::ResumedRunOf(paths[i])) {
                log(place, QStringLiteral("PAR already under way with set of file:") + names[i]);
                return;
            }
            Par* par = Par::newWindow();
            par->fInput = paths[i];
            par->fRAR = firstVolume;
            par->FixPath = 2;
            par->DoDelete = true;
            par->OpenDownloadsFolder = true;
            par->StartProcess();
            log(place, QStringLiteral("Starting PAR with file:") + names[i]);
            return;
        }
        log(place, QStringLiteral("All done, but no PAR files found."));
        if (!firstVolume.isEmpty()) {
            auto* rar = new Rar();
            rar->setAttribute(Qt::WA_DeleteOnClose);
            rar->fInput = firstVolume;
            rar->FixPath = 2;
            rar->DoDelete = true;
            rar->OpenDownloadsFolder = true;
            rar->show();
            rar->StartProcess();
            log(place, QStringLiteral("Starting RAR with file:") + QFileInfo(firstVolume).fileName());
            return;
        }
        log(place, QStringLiteral("All done, but no RAR files found."));
        platform::Desktop::openFolder(Code::fDownloads.get());
        log(place, QStringLiteral("All done. Opening Downloads folder."));
    });
}

void Queue::StartParAndFlag(const QString& indexFile, const QString& firstVolume, qint64 setID)
{
    platform::guard(QStringLiteral("Queue.StartParAndFlag"), [&] {
        // A repair of the set taken up after a cut run is going or waiting:
        // a second one would work on the same files after it.
        if (Par::ResumedRunOf(indexFile)) {
            Code::WriteDebug(QStringLiteral("Queue.StartParAndFlag"),
                             QStringLiteral("PAR already under way with set of file:") + QFileInfo(indexFile).fileName());
        } else {
            Par* par = Par::newWindow();
            par->fInput = indexFile;
            par->fRAR = firstVolume;
            par->FixPath = 2;
            par->DoDelete = true;
            par->OpenDownloadsFolder = true;
            par->StartProcess();
        }
        // Flagged once started, whatever the run's outcome: the queue does
        // not start this set again by itself.
        db::Transaction t(db);
        db.exec(QStringLiteral("Update PAR2 Set Done='y' where ID=?"), {setID});
        db.exec(QStringLiteral("Update PAR2Files Set Done='y' where PAR2ID=?"), {setID});
        t.commit();
    });
}
