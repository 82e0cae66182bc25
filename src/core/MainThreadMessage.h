#pragma once
#include <QString>

namespace Code {

// Shows a modal message through platform::Dialogs. Called on a worker
// thread, it queues the message to the main thread and returns at once,
// so the worker never touches a widget and never waits for the user.
void MessageOnMainThread(const QString& text);

}  // namespace Code
