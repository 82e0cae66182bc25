#include "config/servers/Servers.h"

Servers::Servers()
{
    setWindowTitle(QStringLiteral("Servers"));
    resize(400, 200);
}
