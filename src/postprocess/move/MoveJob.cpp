#include "postprocess/move/MoveJob.h"

#include "core/Code.h"

#include <QTreeWidget>
#include <QVBoxLayout>

MoveJob::MoveJob()
{
    setWindowTitle(QStringLiteral("Move Job Manager"));
    auto* layout = new QVBoxLayout(this);
    FilesList = new QTreeWidget(this);
    FilesList->setRootIsDecorated(false);
    FilesList->setColumnCount(2);
    FilesList->setHeaderLabels({QStringLiteral("File"), QStringLiteral("ID")});
    FilesList->setColumnHidden(1, true);
    layout->addWidget(FilesList);
    resize(640, 480);
    Code::MoveJobOpen = true;
}

MoveJob::~MoveJob() { Code::MoveJobOpen = false; }

// Nothing to start until the job tables are served by this window.
void MoveJob::CheckFiles() {}
