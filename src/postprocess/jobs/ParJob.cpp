/*
 * Sets up the Par Job Manager on the shared job-manager frame, with its own layout, open flag and
 * run ties. Each ready job is started in a new PAR window, and that window is given the first RAR
 * volume found among the job's further files.
 */
#include "postprocess/jobs/ParJob.h"

#include "core/Code.h"
#include "postprocess/par/Par.h"

#include <QFileInfo>

namespace {

// Records which job each PAR window was started for; it sits at file scope, so it lasts beyond any
// one manager window.
jobs::RunTies g_parRuns;

bool endsWith(const QString& name, const char* tail) { return name.endsWith(QLatin1String(tail), Qt::CaseInsensitive); }

}  // namespace

ParJob::ParJob()
    : jobs::JobManager({QStringLiteral("Par"),
                        {.jobListTop = 29, .jobButtonsTop = 126, .filesListTop = 180, .buttonHeight = 24, .label1Width = 83,
                         .label2Top = 162},
                        &Code::ParJobOpen, &g_parRuns})
{
    // The shared frame made these buttons, so these names refer to the same widgets.
    pbCopyPar = pbCopyJob;
    pbDeletePar = pbDeleteJob;
    Event_Open();
    show();
}

QString ParJob::FirstRarVolume(const QStringList& files)
{
    for (const QString& path : files) {
        const QString name = QFileInfo(path).fileName();
        // Matches names such as "x.part01.rar", or a plain "x.rar" with no ".part" in it. A later
        // volume such as "x.part02.rar" matches neither test, so it is passed over.
        if (endsWith(name, "part1.rar") || endsWith(name, "part01.rar") || endsWith(name, "part001.rar")
            || (endsWith(name, ".rar") && !name.contains(QLatin1String(".part"), Qt::CaseInsensitive)))
            return path;
    }
    return QString();
}

QObject* ParJob::startRun(const QString& ownFile, const QStringList& furtherFiles, const QString& job)
{
    Par* w = Par::newWindow();
    w->fRAR = FirstRarVolume(furtherFiles);
    return startToolRun(w, ownFile, job);
}

void ParJob::ParWindowDone(const QString& State, const Par* reporter) { takeResult(State, reporter); }
