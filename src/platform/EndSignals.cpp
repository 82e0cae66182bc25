/*
 * Catches SIGTERM, SIGHUP and SIGINT and reports each one on the event loop. The handler writes
 * the signal number as one byte into a socket pair, a QSocketNotifier on the other end calls
 * readPipe(), and readPipe() emits endRequested for each byte. One instance exists at a time,
 * parented to the application. Destroying it restores the default handling and closes the pair.
 */
#include "platform/EndSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

EndSignals* g_instance = nullptr;
int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

extern "C" void onEndSignal(int signal)
{
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    // A full pipe already holds a request: nothing is lost.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

EndSignals* EndSignals::install()
{
    if (!g_instance)
        g_instance = new EndSignals();
    return g_instance;
}

void EndSignals::uninstall()
{
    delete g_instance;
}

EndSignals::EndSignals() : QObject(QCoreApplication::instance())
{
    // Without the pair no handler is installed and the signals keep the system's handling. Both
    // ends are made non-blocking: a full pair never blocks the handler, and readPipe() stops once
    // the pair is drained.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    ::fcntl(g_pipe[1], F_SETFL, ::fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK);
    ::fcntl(g_pipe[0], F_SETFL, ::fcntl(g_pipe[0], F_GETFL) | O_NONBLOCK);
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readPipe(); });
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kSignals)
        ::sigaction(s, &action, nullptr);
}

EndSignals::~EndSignals()
{
    // Cleared first so that a later install() builds a fresh instance.
    g_instance = nullptr;
    // Back to the system's handling before the pipe goes.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals)
        ::sigaction(s, &action, nullptr);
    delete notifier_;
    for (int& fd : g_pipe)
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
}

void EndSignals::readPipe()
{
    char bytes[16];
    ssize_t n;
    while ((n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            Q_EMIT endRequested(static_cast<unsigned char>(bytes[i]));
}

}  // namespace platform
