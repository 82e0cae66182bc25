/*
 * Sets up the Rar Job Manager on the shared job-manager frame, with its own layout, open flag and
 * run ties, and starts each ready job in a new RAR window.
 */
#include "postprocess/jobs/RarJob.h"

#include "core/Code.h"
#include "postprocess/rar/Rar.h"

namespace {

jobs::RunTies g_rarRuns;

}  // namespace

RarJob::RarJob()
    : jobs::JobManager({QStringLiteral("Rar"),
                        {.jobListTop = 30, .jobButtonsTop = 129, .filesListTop = 179, .buttonHeight = 22, .label1Width = 85,
                         .label2Top = 160},
                        &Code::RarJobOpen, &g_rarRuns})
{
    pbCopyRar = pbCopyJob;
    pbDeleteRar = pbDeleteJob;
    Event_Open();
    show();
}

// The further files are not passed on, so the RAR window gets only the job's own file.
QObject* RarJob::startRun(const QString& ownFile, const QStringList&, const QString& job)
{
    return startToolRun(Rar::newWindow(), ownFile, job);
}

void RarJob::RarWindowDone(const QString& State, const Rar* reporter) { takeResult(State, reporter); }
