/*
 * Finds the per-user data folder and external tools through Qt's standard paths, with fixed paths
 * as fallbacks.
 */
#include "platform/Folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform::Folders {

QString applicationSupport()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString tool(const QString& name)
{
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    // A path under /nonexistent never exists, so the caller's check for the tool fails.
    return QStringLiteral("/nonexistent/") + name;
}

QString applications()
{
    // The folder that holds par2 stands for where tools live, with /usr/bin otherwise.
    const QString found = QStandardPaths::findExecutable(QStringLiteral("par2"));
    if (!found.isEmpty())
        return QFileInfo(found).absolutePath();
    return QStringLiteral("/usr/bin");
}

}  // namespace platform::Folders
