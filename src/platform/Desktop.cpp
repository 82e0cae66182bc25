#include "platform/Desktop.h"

#include "platform/Outside.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

namespace platform {
namespace {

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
void beep() { handler()->beep(); }
bool moveToTrash(const QString& path) { return handler()->moveToTrash(path); }
void setHandler(DesktopHandler* h) { g_handler = h; }
}  // namespace Desktop

}  // namespace platform
