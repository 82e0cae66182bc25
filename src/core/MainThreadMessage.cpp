/*
 * Shows a message on the application's main thread, queuing it there when called from another
 * thread.
 */
#include "core/MainThreadMessage.h"

#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace Code {

void MessageOnMainThread(const QString& text)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        platform::Dialogs::message(text);
        return;
    }
    // The text is captured by value, so the queued call keeps its own copy.
    QMetaObject::invokeMethod(
        app, [text] { platform::Dialogs::message(text); }, Qt::QueuedConnection);
}

}  // namespace Code
