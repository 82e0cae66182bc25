#include "platform/Desktop.h"

#include "platform/Outside.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace platform {
namespace {

// Reaps an opener without waiting for it: with no desktop session it runs
// the application itself and ends only when the user closes it. Nothing
// kills it at the program's end.
void watch(pid_t pid, std::function<void()> failed)
{
    auto* poll = new QTimer(qApp);
    poll->setInterval(250);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, pid, failed = std::move(failed)] {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == 0)
            return;
        poll->stop();
        poll->deleteLater();
        if (done == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0) && failed)
            failed();
    });
    poll->start();
}

class SystemDesktop final : public DesktopHandler {
public:
    bool openUrl(const QString& url) override
    {
        // A run held to this machine opens no page beyond it; the page is
        // the program's to show, so this is no refusal to note.
        const QUrl address(url);
        if (Outside::loopbackOnly() && !address.isLocalFile() && !Outside::isLoopback(address.host()))
            return false;
        return QDesktopServices::openUrl(address);
    }
    bool openFolder(const QString& path) override
    {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
    bool openFile(const QString& path) override
    {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
    bool openFileReporting(const QString& path, std::function<void()> failed) override
    {
        // The opener says by its exit status whether an application took the
        // file; the desktop's own call only says that the opener started.
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (opener.isEmpty())
            return openFile(path);
        const QByteArray program = QFile::encodeName(opener);
        const QByteArray file = QFile::encodeName(path);
        char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(file.constData()), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0)
            return false;
        watch(pid, std::move(failed));
        return true;
    }
    void beep() override { QApplication::beep(); }
    bool moveToTrash(const QString& path) override
    {
        // The freedesktop trash lives under the data folder; Qt fails when
        // that folder is missing on a fresh account.
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
        QString where;
        if (!QFile::moveToTrash(path, &where))
            return false;
        return where.contains(QStringLiteral("/Trash/"), Qt::CaseInsensitive)
            || where.contains(QStringLiteral("/.Trash"), Qt::CaseInsensitive);
    }
};

SystemDesktop g_system;
DesktopHandler* g_handler = nullptr;
DesktopHandler* handler() { return g_handler ? g_handler : &g_system; }

}  // namespace

namespace Desktop {
bool openUrl(const QString& url) { return handler()->openUrl(url); }
bool openFolder(const QString& path) { return handler()->openFolder(path); }
bool openFile(const QString& path) { return handler()->openFile(path); }
bool openFileReporting(const QString& path, std::function<void()> failed)
{
    return handler()->openFileReporting(path, std::move(failed));
}
void beep() { handler()->beep(); }
bool moveToTrash(const QString& path) { return handler()->moveToTrash(path); }
void setHandler(DesktopHandler* h) { g_handler = h; }
}  // namespace Desktop

}  // namespace platform
