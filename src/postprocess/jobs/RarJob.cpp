#include "postprocess/jobs/RarJob.h"

#include "core/Code.h"
#include "postprocess/rar/Rar.h"

namespace {

jobs::ManagerForm rarForm()
{
    jobs::ManagerForm f;
    f.title = QStringLiteral("Rar Job Manager");
    f.kind = QStringLiteral("Rar");
    f.jobTable = QStringLiteral("RarJob");
    f.filesTable = QStringLiteral("RarJobFiles");
    f.jobColumn = QStringLiteral("RarJobID");
    f.settingsTable = QStringLiteral("Settings_RarJob");
    f.helpPage = QStringLiteral("help/rarjob.html");
    f.jobListTop = 30;
    f.jobButtonsTop = 129;
    f.filesListTop = 179;
    f.buttonHeight = 22;
    f.label1Width = 85;
    f.label2Top = 160;
    f.openFlag = &Code::RarJobOpen;
    return f;
}

}  // namespace

RarJob::RarJob() : jobs::JobManager(rarForm())
{
    pbCopyRar = pbCopyJob;
    pbDeleteRar = pbDeleteJob;
    Event_Open();
    show();
}

jobs::RunTies& RarJob::ties() const
{
    static jobs::RunTies rarRuns;
    return rarRuns;
}

QObject* RarJob::startRun(const QString& ownFile, const QStringList&)
{
    // DoDelete stays false: a job's run never removes any file.
    Rar* w = Rar::newWindow();
    w->fInput = ownFile;
    w->FixPath = 2;
    w->OpenDownloadsFolder = true;
    w->StartProcess();
    return w;
}

void RarJob::RarWindowDone(const QString& State, const Rar* reporter) { takeResult(State, reporter); }
