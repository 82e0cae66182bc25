#include "postprocess/jobs/RarJob.h"

#include "core/Code.h"
#include "postprocess/jobs/JobLists.h"

#include <QTreeWidget>
#include <QVBoxLayout>

RarJob::RarJob()
{
    setWindowTitle(QStringLiteral("Rar Job Manager"));
    auto* layout = new QVBoxLayout(this);
    JobList = jobs::makeIdList(this, {QStringLiteral("Archive"), QStringLiteral("State")});
    FilesList = jobs::makeIdList(this, {QStringLiteral("File")});
    layout->addWidget(JobList);
    layout->addWidget(FilesList);
    resize(615, 379);
    Code::RarJobOpen = true;
}

RarJob::~RarJob() { Code::RarJobOpen = false; }

// Nothing to start until the job tables are served by this window.
void RarJob::CheckFiles() {}
