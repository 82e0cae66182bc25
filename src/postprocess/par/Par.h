#pragma once
#include "platform/SingleWindow.h"

#include <QWidget>

class Par : public QWidget, public platform::SingleWindow<Par> {
    Q_OBJECT
public:
    Par();
    // Starts a run on a file handed over by the program.
    void OpenDocumentEvent(const QString& path);
    QString InputFile;

};
