#include "core/JobRenames.h"

#include "core/Code.h"
#include "db/Database.h"
#include "platform/Dialogs.h"
#include "postprocess/jobs/ParJob.h"
#include "postprocess/jobs/RarJob.h"
#include "postprocess/move/MoveJob.h"

#include <QTreeWidget>

#include <initializer_list>

namespace Code {
namespace {

// Renames in the job table and its files table together: both change or
// neither does. Names are bound, so a quote in a name is just a character.
void renameInTables(const QString& jobTable, const QString& filesTable, const QString& oldName,
                    const QString& newName)
{
    db::Database conn;
    if (!conn.open(fGlobalDB)) {
        platform::Dialogs::message(QStringLiteral("Can't open Quorvane-64.sqlite database file."));
        return;
    }
    db::Transaction transaction(conn);
    if (!transaction.ok())
        return;
    for (const QString& table : {jobTable, filesTable}) {
        if (!conn.exec(QStringLiteral("Update %1 Set Name=? where Name=?").arg(table), {newName, oldName}))
            return;  // rolled back; a failed rename is not reported
    }
    transaction.commit();
}

// The first row showing the old name shows the new one; rows further down
// keep theirs until the window reloads the list.
void renameFirstRow(QTreeWidget* list, const QString& oldName, const QString& newName)
{
    if (!list)
        return;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list->topLevelItem(i);
        if (row->text(0).compare(oldName, Qt::CaseInsensitive) == 0) {
            row->setText(0, newName);
            return;
        }
    }
}

}  // namespace

void UpdateParJobFiles(const QString& oldName, const QString& newName)
{
    renameInTables(QStringLiteral("ParJob"), QStringLiteral("ParJobFiles"), oldName, newName);
    if (ParJobOpen && ParJob::isOpen()) {
        ParJob* w = ParJob::instance();
        renameFirstRow(w->JobList, oldName, newName);
        renameFirstRow(w->FilesList, oldName, newName);
    }
}

void UpdateRarJobFiles(const QString& oldName, const QString& newName)
{
    renameInTables(QStringLiteral("RarJob"), QStringLiteral("RarJobFiles"), oldName, newName);
    if (RarJobOpen && RarJob::isOpen()) {
        RarJob* w = RarJob::instance();
        renameFirstRow(w->JobList, oldName, newName);
        renameFirstRow(w->FilesList, oldName, newName);
    }
}

void UpdateMoveJobFiles(const QString& oldName, const QString& newName)
{
    renameInTables(QStringLiteral("MoveJob"), QStringLiteral("MoveJobFiles"), oldName, newName);
    if (MoveJobOpen && MoveJob::isOpen())
        renameFirstRow(MoveJob::instance()->FilesList, oldName, newName);
}

}  // namespace Code
