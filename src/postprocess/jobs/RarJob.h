#pragma once
#include "platform/SingleWindow.h"
#include "postprocess/jobs/JobManager.h"

class Rar;

// The Rar Job Manager: RAR extractions queued as jobs, each started in a
// RAR window of its own once its files are all in the Downloads folder.
class RarJob : public jobs::JobManager, public platform::SingleWindow<RarJob> {
    Q_OBJECT
public:
    RarJob();

    QPushButton* pbCopyRar;
    QPushButton* pbDeleteRar;

    void pbCopyRar_Action() { copyJob(); }
    void pbDeleteRar_Action() { deleteJob(); }

    // A RAR window's run has ended with the state given ("Complete" or
    // "Problem"); taken as ParJob::ParWindowDone takes a PAR window's.
    void RarWindowDone(const QString& State, const Rar* reporter = nullptr);

protected:
    QObject* startRun(const QString& ownFile, const QStringList& furtherFiles, const QString& job) override;
};
