#include "support/AppFixture.h"

#include "app/App.h"
#include "core/Code.h"

QString appFolder() { return testHome() + QStringLiteral("/.local/share/Quorvane-64"); }

QString startApp()
{
    dialogs().clear();
    desktop().clear();
    App::instance()->Event_Open();
    return Code::fGlobalDB;
}
