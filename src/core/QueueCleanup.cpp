#include "core/QueueCleanup.h"

#include "core/Code.h"
#include "db/Database.h"
#include "platform/Dialogs.h"

namespace Code {

void ClearNZB()
{
    db::Database conn;
    if (!conn.open(fGlobalDB))
        platform::Dialogs::message(QStringLiteral("Can't open Quorvane-64.sqlite database file."));

    db::Transaction transaction(conn);
    if (!transaction.ok())
        throw db::Error("can't begin the NZB clean-up: " + conn.error().toStdString());
    // One statement does what a walk over the NZB rows with three look-ups
    // each would, inside the same transaction.
    if (!conn.exec(QStringLiteral("Delete from NZB where"
                                  " not exists (Select 1 from NZBFiles where NZBFiles.NZBID=NZB.ID)"
                                  " and not exists (Select 1 from Hold where Hold.NZBID=NZB.ID)"
                                  " and not exists (Select 1 from PAR2 where PAR2.NZBID=NZB.ID)")))
        throw db::Error("NZB clean-up failed: " + conn.error().toStdString());
    if (!transaction.commit())
        throw db::Error("can't commit the NZB clean-up: " + conn.error().toStdString());
}

}  // namespace Code
