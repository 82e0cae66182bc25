#pragma once
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

// Runs the event loop until the condition holds or the time is up; true
// when it holds. The limit only bounds a wait that fails anyway, so it is
// generous: a test machine under load can be slow by seconds.
template <typename Condition>
bool waitUntil(Condition condition, int milliseconds = 20000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Runs the event loop for a while, for tests that something does not happen.
inline void runEventsFor(int milliseconds)
{
    waitUntil([] { return false; }, milliseconds);
}
