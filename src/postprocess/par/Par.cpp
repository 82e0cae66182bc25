#include "postprocess/par/Par.h"

Par::Par()
{
    setWindowTitle(QStringLiteral("Par"));
    resize(400, 200);
}
