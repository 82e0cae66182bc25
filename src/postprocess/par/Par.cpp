#include "postprocess/par/Par.h"

Par::Par()
{
    setWindowTitle(QStringLiteral("Par"));
    resize(400, 200);
}

void Par::OpenDocumentEvent(const QString& path)
{
    InputFile = path;
    show();
    raise();
}
