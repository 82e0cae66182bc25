/*
 * Creates an empty 400 by 200 window titled Folder Totals.
 */
#include "app/FolderTotals.h"

FolderTotals::FolderTotals()
{
    setWindowTitle(QStringLiteral("Folder Totals"));
    resize(400, 200);
}
