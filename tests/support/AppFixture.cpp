#include "support/AppFixture.h"

#include "app/App.h"
#include "core/Code.h"

#include <QApplication>
#include <QWidget>

QString appFolder() { return testHome() + QStringLiteral("/.local/share/Quorvane-64"); }

QString startApp()
{
    dialogs().clear();
    desktop().clear();
    App::instance()->Event_Open();
    return Code::fGlobalDB;
}

void resetAppState()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        w->close();
    QApplication::processEvents();
    Code::FirstRun = false;
    Code::NoServers = false;
    Code::StatsOpen = false;
    Code::ShowFolderTotals = false;
    Code::GotMessage = false;
    Code::DebugOn = false;
    Code::fParts.clear();
    Code::fDownloads.clear();
}
