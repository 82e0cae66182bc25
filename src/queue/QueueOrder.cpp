// The queue order kept in the database, and new names shown in the list.

#include "queue/Queue.h"

#include "platform/Guard.h"
#include "queue/QueueList.h"

#include <QLabel>

// Only the first row whose file ID cell matches gets the new name in column 0; the return leaves
// the guarded lambda, and no match changes nothing.
void Queue::UpdateFilename(const QString& id, const QString& newName)
{
    platform::guard(QStringLiteral("Queue.UpdateFilename"), [&] {
        for (int r = 0; r < List->rowCount(); ++r) {
            if (List->cell(r, QueueList::kFileID) == id) {
                List->setCell(r, 0, newName);
                return;
            }
        }
    });
}

void Queue::SaveOrder()
{
    platform::guard(QStringLiteral("Queue.SaveOrder"), [&] {
        // Each row's position is written as its TheOrder inside one transaction that is committed
        // after the loop, so row 0 gets order 0.
        db::Transaction t(db);
        auto update = db.prepare(QStringLiteral("Update NZBFiles Set TheOrder=? where ID=?"));
        for (int r = 0; r < List->rowCount(); ++r) {
            stStatus->setText(QStringLiteral("Saving order of files: ") + QString::number(r));
            stStatus->repaint();
            // The one prepared statement is reused for every row, so it is reset and unbound
            // first.
            update->reset();
            update->clearBindings();
            update->bind(1, r);
            update->bind(2, List->fileID(r));
            update->step();
        }
        stStatus->setText(QStringLiteral("All done."));
        t.commit();
    });
}
