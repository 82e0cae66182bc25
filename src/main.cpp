#include "app/App.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane-64"));
    QApplication::setApplicationVersion(App::longVersion());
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
    return application.exec();
}
