#pragma once
#include <QObject>

class QSocketNotifier;

namespace platform {

// Turns the signals that ask the program to end (SIGTERM at the end of the
// desktop session, SIGHUP when its terminal goes, SIGINT from the keyboard)
// into a call on the main thread, so that the program can end through its
// own quit steps. The signal handler only writes a byte into a pipe that
// the event loop watches: nothing else is safe inside a handler.
class EndSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers once; later calls return the same object.
    static EndSignals* install();
    // Gives the signals back to the system's handling.
    static void uninstall();
    ~EndSignals() override;

Q_SIGNALS:
    // One of the signals arrived; the number is the signal's.
    void endRequested(int signal);

private:
    EndSignals();
    void readPipe();
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace platform
