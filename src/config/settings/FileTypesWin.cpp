#include "config/settings/FileTypesWin.h"

FileTypesWin::FileTypesWin() : platform::Window(Document, true)
{
    setWindowTitle(QStringLiteral("File Types"));
    setContentSize(400, 200, true);
}
