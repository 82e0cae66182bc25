#pragma once
#include "platform/SingleWindow.h"

#include <QWidget>

class Queue : public QWidget, public platform::SingleWindow<Queue> {
    Q_OBJECT
public:
    Queue();
    void OpenDocumentEvent(const QString& path);

};
