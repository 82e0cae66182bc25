#pragma once
#include "platform/SingleWindow.h"
#include "postprocess/jobs/JobManager.h"

class Par;

// The Par Job Manager: PAR repairs queued as jobs, each started in a PAR
// window of its own once its files are all in the Downloads folder.
class ParJob : public jobs::JobManager, public platform::SingleWindow<ParJob> {
    Q_OBJECT
public:
    ParJob();

    QPushButton* pbCopyPar;
    QPushButton* pbDeletePar;

    void pbCopyPar_Action() { copyJob(); }
    void pbDeletePar_Action() { deleteJob(); }

    // A PAR window's run has ended with the state given ("Complete" or
    // "Problem"). The job whose run the reporting window made takes it; a
    // report of another window goes to the first running job that none of
    // this manager's windows is still working on. The next ready job is
    // then started.
    void ParWindowDone(const QString& State, const Par* reporter = nullptr);

    // The first RAR volume among a job's further files, in their order;
    // empty when there is none.
    static QString FirstRarVolume(const QStringList& files);

protected:
    QObject* startRun(const QString& ownFile, const QStringList& furtherFiles, const QString& job) override;
};
