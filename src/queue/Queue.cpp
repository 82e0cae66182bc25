#include "queue/Queue.h"

Queue::Queue()
{
    setWindowTitle(QStringLiteral("Queue"));
    resize(400, 200);
}
