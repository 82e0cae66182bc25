#pragma once
#include <QString>

namespace platform {

// Desktop services: browser, file manager, beep, trash. Tests install a
// recorder in place of the desktop.
class DesktopHandler {
public:
    virtual ~DesktopHandler() = default;
    virtual bool openUrl(const QString& url) = 0;
    virtual bool openFolder(const QString& path) = 0;
    virtual bool openFile(const QString& path) = 0;
    virtual void beep() = 0;
    virtual bool moveToTrash(const QString& path) = 0;
};

namespace Desktop {
bool openUrl(const QString& url);
bool openFolder(const QString& path);
bool openFile(const QString& path);
void beep();
// True only when the item really went to a Trash folder.
bool moveToTrash(const QString& path);
void setHandler(DesktopHandler* handler);  // nullptr restores the desktop
}

}  // namespace platform
