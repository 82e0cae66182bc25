#include "app/App.h"
#include "platform/Fonts.h"
#include "platform/Dialogs.h"
#include "platform/Folders.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QFileInfo>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane-64"));
    QApplication::setApplicationVersion(App::longVersion());
    platform::Fonts::install();

    // Documents named on the command line: how a desktop opens a document
    // with the program.
    QStringList documents;
    for (const QString& arg : QCoreApplication::arguments().mid(1))
        if (!arg.startsWith(QLatin1Char('-')))
            documents << QFileInfo(arg).absoluteFilePath();

    // One running copy per user: a later start hands its documents to it
    // and ends before it touches the database or shows a window.
    platform::SingleInstance single(platform::Folders::applicationSupport() + QStringLiteral("/Quorvane-64"));
    switch (single.start(documents)) {
    case platform::SingleInstance::HandedOver:
        return 0;
    case platform::SingleInstance::NoAnswer:
        platform::Dialogs::message(QStringLiteral("Quorvane-64 is already running but does not answer."));
        return 1;
    case platform::SingleInstance::Refused:
        platform::Dialogs::message(
            QStringLiteral("Quorvane-64 is still quitting. Start it again once it has ended."));
        return 1;
    case platform::SingleInstance::Unsafe:
        platform::Dialogs::message(QStringLiteral("Quorvane-64 cannot make sure that it runs only once: "
                                                  "the folder for its socket is not safe."));
        return 1;
    case platform::SingleInstance::Running:
        break;
    }

    App* app = App::instance();
    app->takeHandOvers(single);
    app->installDesktopHooks();
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, app, [app](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            app->Event_Activate();
        else if (s == Qt::ApplicationInactive)
            app->Event_Deactivate();
    });
    app->Event_Open();
    if (app->startFailed())
        return 1;
    // The documents of this start are opened once the event loop runs.
    for (const QString& path : documents)
        QMetaObject::invokeMethod(
            app, [app, path] { app->Event_OpenDocument(path); }, Qt::QueuedConnection);
    return app->exec();
}
