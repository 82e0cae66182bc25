/*
 * Leaves the welcome screen for NZB mode by opening the main windows, then counts the Parts and
 * Downloads folders and opens the folder-totals and Hold windows when there is something to show.
 */
#include "core/NzbMode.h"

#include "app/App.h"
#include "app/Notices.h"
#include "core/Code.h"
#include "db/Database.h"
#include "download/window/Downloader.h"
#include "download/window/Stats.h"
#include "hold/Hold.h"
#include "platform/Dialogs.h"
#include "queue/Queue.h"

#include <QDir>
#include <QFileInfo>

namespace Code {

void CountFiles(const QString& folder, qint64& count, double& bytes)
{
    // The totals are zeroed first, so an empty or missing folder gives zero files and zero bytes.
    count = 0;
    bytes = 0;
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return;
    // Only entries directly in the folder are counted, hidden ones included; subfolders and their
    // contents are not.
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        ++count;
        bytes += static_cast<double>(info.size());
    }
}

void ExitWelcomeMode()
{
    db::Database conn;
    if (!conn.open(fGlobalDB))
        platform::Dialogs::message(QStringLiteral("Can't open Quorvane-64.sqlite database file."));
    Downloader::instance()->show();
    Downloader::instance()->raise();
    Queue::instance()->show();
    Queue::instance()->raise();
    App::instance()->OpenDecoders();
    if (StatsOpen) {
        Stats::instance()->show();
        Stats::instance()->raise();
    }
    CountFiles(fParts.get(), PartsCount, PartsSize);
    CountFiles(fDownloads.get(), DownloadsCount, DownloadsSize);
    // The totals window opens only when the setting is on and at least one of the two folders
    // holds a file.
    if (ShowFolderTotals && PartsCount + DownloadsCount > 0) {
        FolderTotals::instance()->show();
        FolderTotals::instance()->raise();
    }
    const db::Row row = conn.first(QStringLiteral("Select count(*) as x from Hold"));
    // The Hold window opens only when the Hold table has at least one row.
    if (row.integer(QStringLiteral("x")) > 0) {
        Hold::instance()->show();
        Hold::instance()->raise();
    }
}

}  // namespace Code
