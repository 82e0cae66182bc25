#pragma once
#include "platform/SingleWindow.h"

#include <QWidget>

class QTreeWidget;

// The Move Job Manager window.
class MoveJob : public QWidget, public platform::SingleWindow<MoveJob> {
    Q_OBJECT
public:
    MoveJob();
    ~MoveJob() override;

    // Starts the waiting jobs whose files are all in the Downloads folder.
    void CheckFiles();

    // Columns: file name and the hidden MoveJobFiles row ID.
    QTreeWidget* FilesList = nullptr;
};
