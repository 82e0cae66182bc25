#pragma once
#include "platform/SingleWindow.h"

#include <QWidget>

class QTreeWidget;

// The Par Job Manager window.
class ParJob : public QWidget, public platform::SingleWindow<ParJob> {
    Q_OBJECT
public:
    ParJob();
    ~ParJob() override;

    // A PAR window's run has ended: the first "Running" job takes the state
    // given ("Complete" or "Problem"), in the list and in the table.
    void ParWindowDone(const QString& State);

    // Columns: PAR2 file name, state, and the hidden ParJob row ID.
    QTreeWidget* JobList = nullptr;
    // Columns: file name and the hidden ParJobFiles row ID.
    QTreeWidget* FilesList = nullptr;
};
