#include "postprocess/par/SFV.h"

SFV::SFV()
{
    setWindowTitle(QStringLiteral("SFV Checker"));
    resize(400, 200);
}
