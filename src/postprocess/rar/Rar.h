#pragma once
#include "platform/SingleWindow.h"

#include <QWidget>

class Rar : public QWidget, public platform::SingleWindow<Rar> {
    Q_OBJECT
public:
    Rar();
    // Starts a run on a file handed over by the program.
    void OpenDocumentEvent(const QString& path);
    QString InputFile;

};
