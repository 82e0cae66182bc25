#pragma once
#include "platform/SingleWindow.h"

#include <QWidget>

class QTreeWidget;

// The Rar Job Manager window.
class RarJob : public QWidget, public platform::SingleWindow<RarJob> {
    Q_OBJECT
public:
    RarJob();
    ~RarJob() override;

    // A RAR window's run has ended: the first "Running" job takes the state
    // given ("Complete" or "Problem"), in the list and in the table.
    void RarWindowDone(const QString& State);

    // Starts the waiting jobs whose files are all in the Downloads folder.
    void CheckFiles();

    // Columns: archive name (first volume), state, and the hidden RarJob row ID.
    QTreeWidget* JobList = nullptr;
    // Columns: file name and the hidden RarJobFiles row ID.
    QTreeWidget* FilesList = nullptr;
};
