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

    // A run started by another window: the archive's first volume, whether
    // its volumes may be removed afterwards, how its path is formed, and
    // whether the Downloads folder opens at the end.
    QString fInput;
    bool DoDelete = false;
    int FixPath = 0;
    bool OpenDownloadsFolder = false;
    void StartProcess();

};
