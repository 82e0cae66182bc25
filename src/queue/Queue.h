#pragma once
#include "platform/SingleWindow.h"

#include <QWidget>

class QueueList;

class Queue : public QWidget, public platform::SingleWindow<Queue> {
    Q_OBJECT
public:
    Queue();
    void OpenDocumentEvent(const QString& path);

    // The queued files, one row per NZBFiles row.
    QueueList* List;
};
