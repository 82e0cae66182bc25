#include "postprocess/jobs/ParJob.h"

#include "core/Code.h"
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
