// Moving files between the download queue (NZBFiles) and the hold (Hold).
// Each file moves in a transaction of its own: the insert into the target
// table and the delete from the source table commit together or not at all,
// so a file is always in exactly one of the two tables.

#include "hold/Hold.h"

#include "core/Code.h"
#include "core/TextUtils.h"
#include "download/window/Downloader.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "queue/Queue.h"
#include "queue/QueueList.h"

#include <QPushButton>

#include <optional>

namespace {

// A list's hidden ID cell as a value to bind: a number when it reads as one.
QVariant idValue(const QString& cell)
{
    bool numeric = false;
    const qint64 key = cell.toLongLong(&numeric);
    return numeric ? QVariant(key) : QVariant(cell);
}

// A text column as stored, NULL staying NULL.
QVariant textOf(const db::Row& row, const QString& column)
{
    const QVariant& v = row.value(column);
    return v.isNull() ? QVariant() : QVariant(v.toString());
}

// Moves one file's row from one table to the other and returns the ID the
// target table gave it; nothing when the file could not be moved, in which
// case both tables are as they were. A file is not moved into the queue
// when a queued file has its name (letter case ignored): the two would take
// each other's part files. Then `clash` is set to the name.
std::optional<qint64> moveRow(db::Database& db, const QString& from, const QString& to, const QString& idCell,
                              QString* clash = nullptr)
{
    const QVariant id = idValue(idCell);
    db::Row row;
    try {
        row = db.first(QStringLiteral("Select * from %1 where ID=?").arg(from), {id});
    } catch (const db::Error&) {
        return std::nullopt;
    }
    // A list row whose table row is gone has nothing to move.
    if (row.columnCount() == 0)
        return std::nullopt;

    const bool intoQueue = to == QLatin1String("NZBFiles");
    // Into the queue the name is checked and the row written under one
    // write lock, so no import can take the name in between.
    db::Transaction t(db, intoQueue ? db::Transaction::Lock::Immediate : db::Transaction::Lock::Deferred);
    if (!t.ok())
        return std::nullopt;
    if (intoQueue) {
        const QString name = row.text(QStringLiteral("Filename"));
        try {
            if (Code::NameTaken(db, name, -1, false)) {
                if (clash)
                    *clash = name;
                return std::nullopt;
            }
        } catch (const db::Error&) {
            return std::nullopt;
        }
    }
    if (!db.exec(QStringLiteral("Insert into %1 (NZBID, Filename, TotalParts, TotalBytes, Ext, Groups, Parts, Subject) "
                                "values (?, ?, ?, ?, ?, ?, ?, ?)")
                     .arg(to),
                 {row.integer(QStringLiteral("NZBID")), textOf(row, QStringLiteral("Filename")),
                  row.integer(QStringLiteral("TotalParts")), row.integer(QStringLiteral("TotalBytes")),
                  textOf(row, QStringLiteral("Ext")), textOf(row, QStringLiteral("Groups")),
                  textOf(row, QStringLiteral("Parts")), textOf(row, QStringLiteral("Subject"))}))
        return std::nullopt;
    const qint64 newID = db.lastInsertId();
    if (!db.exec(QStringLiteral("Delete from %1 where ID=?").arg(from), {row.value(QStringLiteral("ID"))})
        || db.changes() != 1)
        return std::nullopt;
    if (!t.commit())
        return std::nullopt;
    return newID;
}

// The Downloader's Start button is disabled while a download runs (and
// while the queue loads or is empty); the run flag covers a run whose
// window has been closed.
bool startDisabled()
{
    Downloader* d = Downloader::instance();
    d->show();
    return !d->pbStart->isEnabled() || Code::Downloading;
}

}  // namespace

void Hold::pbMoveFromQueue_Action()
{
    platform::guard(QStringLiteral("Hold.pbMoveFromQueue.Action"), [&] { moveFromQueue(); });
}

void Hold::moveFromQueue()
{
    if (startDisabled()) {
        platform::Dialogs::message(QStringLiteral("You must stop the Downloader to use this button."));
        return;
    }
    QueueList* queue = Queue::instance()->List;
    if (queue->rowCount() == 0) {
        platform::Dialogs::message(QStringLiteral("You must load some files into the Queue first."));
        return;
    }
    if (queue->listIndex() < 0) {
        platform::Dialogs::message(QStringLiteral("You must select one or more files on the Queue window first."));
        return;
    }
    int i = 0;
    while (i <= queue->rowCount() - 1) {
        if (!queue->isSelected(i)) {
            ++i;
            continue;
        }
        const std::optional<qint64> heldID = moveRow(db, QStringLiteral("NZBFiles"), QStringLiteral("Hold"),
                                                     queue->cell(i, QueueList::kFileID));
        if (!heldID) {
            ++i;
            continue;
        }
        const int r = addListRow(queue->cell(i, 0));
        for (int c = 1; c < QueueList::kColumns; ++c)
            List->setCell(r, c, queue->cell(i, c));
        List->setCell(r, QueueList::kFileID, QString::number(*heldID));
        queue->removeRow(i);
    }
}

void Hold::pbMoveToQueue_Action()
{
    platform::guard(QStringLiteral("Hold.pbMoveToQueue.Action"), [&] { moveToQueue(); });
}

void Hold::moveToQueue()
{
    if (startDisabled() && (Code::Downloading || Queue::instance()->List->rowCount() > 0)) {
        platform::Dialogs::message(QStringLiteral("You must stop the Downloader to use this button."));
        return;
    }
    if (List->rowCount() == 0) {
        platform::Dialogs::message(QStringLiteral("There are no files to move."));
        return;
    }
    if (List->listIndex() < 0) {
        platform::Dialogs::message(QStringLiteral("You must select one or more files to move first."));
        return;
    }
    int moved = 0;
    QStringList kept;
    int i = 0;
    while (i <= List->rowCount() - 1) {
        if (!List->isSelected(i)) {
            ++i;
            continue;
        }
        QString clash;
        if (!moveRow(db, QStringLiteral("Hold"), QStringLiteral("NZBFiles"), List->cell(i, QueueList::kFileID),
                     &clash)) {
            if (!clash.isEmpty())
                kept << clash;
            ++i;
            continue;
        }
        ++moved;
        Code::QueueNamesChanged();
        List->removeRow(i);
    }
    if (moved >= 1)
        Queue::instance()->Load();
    // The held file keeps its name and its part files; the user decides
    // which of the two files gives way.
    if (!kept.isEmpty())
        platform::Dialogs::message(
            QStringLiteral("These files stay in the hold, because a file of the same name is in the queue:\n\n")
            + kept.join(QLatin1Char('\n'))
            + QStringLiteral("\n\nRename (Adjust) or clear the queued file, then move them again."));
}
