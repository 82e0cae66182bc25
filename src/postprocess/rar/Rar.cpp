#include "postprocess/rar/Rar.h"

Rar::Rar()
{
    setWindowTitle(QStringLiteral("Rar"));
    resize(400, 200);
}
