/*
 * Helpers that drive application start-up and put it back between tests: they point paths at a
 * test folder, store a server row, run the queued take-up and close or delete the windows left
 * over. resetAppState clears the Code flags and paths that a start-up sets.
 */
#include "support/AppFixture.h"

#include "app/App.h"
#include "core/Code.h"
#include "db/Database.h"
#include "postprocess/par/Par.h"
#include "postprocess/rar/Rar.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QWidget>

QString appFolder() { return testHome() + QStringLiteral("/.local/share/Quorvane-64"); }

QString useDownloadsFolder()
{
    const QString downloads = appFolder() + QStringLiteral("/Downloads");
    QDir().mkpath(downloads);
    // Creates the folder before pointing the path at it, so the path never names a folder that
    // does not exist.
    Code::fDownloads.set(downloads);
    return downloads;
}

bool addIdleServer()
{
    db::Database d;
    // Because of the short-circuit, the insert runs only when the global database opened.
    return d.open(Code::fGlobalDB)
        && d.exec("INSERT INTO Servers (Name, URL, Port) VALUES ('news', '127.0.0.1', 1)");
}

QString startApp()
{
    dialogs().clear();
    desktop().clear();
    App::instance()->Event_Open();
    return Code::fGlobalDB;
}

void letStartTakeUpRun()
{
    // The start queues the take-up with a zero single-shot, which Qt 6
    // posts as a call to the application object, not as a timer.
    QCoreApplication::sendPostedEvents(App::instance(), QEvent::MetaCall);
}

void endToolWindows()
{
    // Deleting a window also deletes the windows it owns: look first.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<Par*>(w) || qobject_cast<Rar*>(w))
            windows << w;
    // A QPointer becomes null when its window has already gone with its owner, and deleting null
    // does nothing.
    for (const QPointer<QWidget>& w : windows)
        delete w.data();
}

void resetAppState()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        w->close();
    // Runs the events that the closes posted before the tool windows are deleted.
    QApplication::processEvents();
    endToolWindows();
    Code::FirstRun = false;
    Code::NoServers = false;
    Code::StatsOpen = false;
    Code::ShowFolderTotals = false;
    Code::GotMessage = false;
    Code::DebugOn = false;
    Code::fParts.clear();
    Code::fDownloads.clear();
}

int visibleWindows()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isWindow() && w->isVisible())
            ++n;
    return n;
}
