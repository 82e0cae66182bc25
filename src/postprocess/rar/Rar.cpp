#include "postprocess/rar/Rar.h"

Rar::Rar()
{
    setWindowTitle(QStringLiteral("Rar"));
    resize(400, 200);
}

void Rar::OpenDocumentEvent(const QString& path)
{
    InputFile = path;
    show();
    raise();
}

void Rar::StartProcess() {}
