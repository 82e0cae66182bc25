#include "queue/Queue.h"

#include "queue/QueueList.h"

#include <QVBoxLayout>

Queue::Queue()
{
    setWindowTitle(QStringLiteral("Queue"));
    auto* layout = new QVBoxLayout(this);
    List = new QueueList(this);
    layout->addWidget(List);
    resize(400, 200);
}

void Queue::OpenDocumentEvent(const QString& path) { Q_UNUSED(path); }
