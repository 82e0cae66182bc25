#include "config/servers/TestServer.h"

TestServer::TestServer() : platform::Window(Document, true)
{
    setWindowTitle(QStringLiteral("Test News Server"));
    setContentSize(400, 200, true);
}
