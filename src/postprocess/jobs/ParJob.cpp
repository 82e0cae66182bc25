#include "postprocess/jobs/ParJob.h"

#include "core/Code.h"
#include "db/Database.h"
#include "postprocess/jobs/JobLists.h"

#include <QTreeWidget>
#include <QVBoxLayout>

ParJob::ParJob()
{
    setWindowTitle(QStringLiteral("Par Job Manager"));
    auto* layout = new QVBoxLayout(this);
    JobList = jobs::makeIdList(this, {QStringLiteral("PAR2 File"), QStringLiteral("State")});
    FilesList = jobs::makeIdList(this, {QStringLiteral("File")});
    layout->addWidget(JobList);
    layout->addWidget(FilesList);
    resize(615, 379);
    Code::ParJobOpen = true;
}

ParJob::~ParJob() { Code::ParJobOpen = false; }

void ParJob::ParWindowDone(const QString& State)
{
    const int stateColumn = 1;
    const int idColumn = JobList->columnCount() - 1;
    for (int i = 0; i < JobList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = JobList->topLevelItem(i);
        if (row->text(stateColumn).compare(QLatin1String("Running"), Qt::CaseInsensitive) != 0)
            continue;
        row->setText(stateColumn, State);
        db::Database conn;
        if (conn.open(Code::fGlobalDB)) {
            db::Transaction t(conn);
            conn.exec(QStringLiteral("Update ParJob Set State=? where ID=?"), {State, row->text(idColumn).toLongLong()});
            t.commit();
        }
        JobList->setCurrentItem(row);
        JobList->clearSelection();
        return;
    }
}
