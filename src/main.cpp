#include "app/App.h"
#include "platform/Fonts.h"

#include <QApplication>
#include <QFileInfo>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane-64"));
    QApplication::setApplicationVersion(App::longVersion());
    platform::Fonts::install();
    App* app = App::instance();
    QObject::connect(&application, &QCoreApplication::aboutToQuit, app, [app] { app->Event_CancelClose(); });
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, app, [app](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            app->Event_Activate();
        else if (s == Qt::ApplicationInactive)
            app->Event_Deactivate();
    });
    app->Event_Open();
    if (app->startFailed())
        return 1;
    // Documents named on the command line are opened as a desktop opens
    // them with the program: once the event loop runs.
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (const QString& arg : args)
        if (!arg.startsWith(QLatin1Char('-')))
            QMetaObject::invokeMethod(
                app, [app, arg] { app->Event_OpenDocument(QFileInfo(arg).absoluteFilePath()); }, Qt::QueuedConnection);
    return application.exec();
}
