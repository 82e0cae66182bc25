#include "config/settings/Settings.h"

Settings::Settings() : platform::Window(Document, true)
{
    setWindowTitle(QStringLiteral("Settings"));
    setContentSize(400, 200, true);
}
