#pragma once
#include <QString>

#include <functional>

namespace platform {

// Desktop services: browser, file manager, beep, trash. Tests install a
// recorder in place of the desktop.
class DesktopHandler {
public:
    virtual ~DesktopHandler() = default;
    virtual bool openUrl(const QString& url) = 0;
    virtual bool openFolder(const QString& path) = 0;
    virtual bool openFile(const QString& path) = 0;
    // Opens path; false when the desktop refuses at once. The desktop's
    // opener may only find out afterwards that no application takes the
    // file: then failed is called, later, on the main thread.
    virtual bool openFileReporting(const QString& path, std::function<void()> failed)
    {
        (void)failed;
        return openFile(path);
    }
    virtual void beep() = 0;
    virtual bool moveToTrash(const QString& path) = 0;
};

namespace Desktop {
bool openUrl(const QString& url);
bool openFolder(const QString& path);
bool openFile(const QString& path);
bool openFileReporting(const QString& path, std::function<void()> failed);
void beep();
// True only when the item really went to a Trash folder.
bool moveToTrash(const QString& path);
void setHandler(DesktopHandler* handler);  // nullptr restores the desktop
}

}  // namespace platform
