#include "postprocess/jobs/ParJob.h"

#include "core/Code.h"
#include "postprocess/par/Par.h"

#include <QFileInfo>

namespace {

jobs::ManagerForm parForm()
{
    jobs::ManagerForm f;
    f.title = QStringLiteral("Par Job Manager");
    f.kind = QStringLiteral("Par");
    f.jobTable = QStringLiteral("ParJob");
    f.filesTable = QStringLiteral("ParJobFiles");
    f.jobColumn = QStringLiteral("ParJobID");
    f.settingsTable = QStringLiteral("Settings_ParJob");
    f.helpPage = QStringLiteral("help/parjob.html");
    f.jobListTop = 29;
    f.jobButtonsTop = 126;
    f.filesListTop = 180;
    f.buttonHeight = 24;
    f.label1Width = 83;
    f.label2Top = 162;
    f.openFlag = &Code::ParJobOpen;
    return f;
}

bool endsWith(const QString& name, const char* tail) { return name.endsWith(QLatin1String(tail), Qt::CaseInsensitive); }

}  // namespace

ParJob::ParJob() : jobs::JobManager(parForm())
{
    pbCopyPar = pbCopyJob;
    pbDeletePar = pbDeleteJob;
    Event_Open();
    show();
}

jobs::RunTies& ParJob::ties() const
{
    static jobs::RunTies parRuns;
    return parRuns;
}

QString ParJob::FirstRarVolume(const QStringList& files)
{
    for (const QString& path : files) {
        const QString name = QFileInfo(path).fileName();
        if (endsWith(name, "part1.rar") || endsWith(name, "part01.rar") || endsWith(name, "part001.rar")
            || (endsWith(name, ".rar") && !name.contains(QLatin1String(".part"), Qt::CaseInsensitive)))
            return path;
    }
    return QString();
}

QObject* ParJob::startRun(const QString& ownFile, const QStringList& furtherFiles)
{
    // DoDelete stays false: a job's run never removes any file.
    Par* w = Par::newWindow();
    w->fInput = ownFile;
    w->fRAR = FirstRarVolume(furtherFiles);
    w->FixPath = 2;
    w->OpenDownloadsFolder = true;
    w->StartProcess();
    return w;
}

void ParJob::ParWindowDone(const QString& State, const Par* reporter) { takeResult(State, reporter); }
