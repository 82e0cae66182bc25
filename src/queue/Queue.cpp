#include "queue/Queue.h"

Queue::Queue()
{
    setWindowTitle(QStringLiteral("Queue"));
    resize(400, 200);
}

void Queue::OpenDocumentEvent(const QString& path) { Q_UNUSED(path); }
