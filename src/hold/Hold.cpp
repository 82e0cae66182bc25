#include "hold/Hold.h"

Hold::Hold()
{
    setWindowTitle(QStringLiteral("Hold"));
    resize(400, 200);
}
