/*
 * Puts the application's shared state back to its starting values, and converts a server's stored
 * SSL text to a connection-type code and back.
 */
#include "core/Code.h"

#include "core/DebugLog.h"

#include <QFile>

namespace Code {

void ResetState()
{
    CRLF.clear();
    MaxFileLength = 0;
    DebugName.clear();
    ColWidthsQueue.clear();
    ColWidthsCheckFiles.clear();
    QuorvaneHomePage.clear();
    ThanksPage.clear();

    AppDataFolder.clear();
    fGlobalDB.clear();
    fParts.clear();
    fDownloads.clear();
    fApp.clear();
    fParApp.clear();
    fRarApp.clear();
    {
        std::lock_guard<std::mutex> lock(DebugLock);
        DebugFile.clear();
        DebugStream.reset();
    }

    DebugOn = false;
    DecodersStopping = false;
    DeleteWhenDone.clear();
    ServerErrorLimit = 0;
    ServerErrorMinutes = 0;
    ShowFolderTotals = false;
    StatsOpen = false;
    FirstRun = false;
    NoServers = false;
    PelidornMessageID = 0;
    MessageFileURL.clear();

    DownloaderOpen = false;
    ParJobOpen = false;
    RarJobOpen = false;
    MoveJobOpen = false;
    GotMessage = false;

    Downloading = false;
    StopFlag = false;
    AllFilesDone = false;
    FeedListPointer = 0;
    {
        std::lock_guard<std::mutex> lock(csPar);
        ParJobRunning = false;
    }
    {
        std::lock_guard<std::mutex> lock(csRar);
        RarJobRunning = false;
    }

    aStack.clear();
    eStack.clear();
    aActiveParts.clear();

    {
        std::lock_guard<std::mutex> lock(DecodersLock);
        Decoders.clear();
    }
    TopDecoderID = 0;
    {
        std::lock_guard<std::mutex> lock(TypesLock);
        Types.clear();
    }
    NeedToLoadTypes = false;
    GlobalAncillary.clear();

    ImportNzbDisable = false;
    ImportNZBClose = false;
    ImportNzbChangeListIndex = 0;
    QueueDisable = false;
    QueueLoad = false;
    QueueEnable = false;

    PartsCount = 0;
    PartsSize = 0;
    DownloadsCount = 0;
    DownloadsSize = 0;
}

// Matching ignores case, so "V2 OR 3" gives 1; any text not in the table gives 999, the same as
// "off".
qint64 SSLStringToCode(const QString& text)
{
    struct Entry {
        const char* text;
        qint64 code;
    };
    static const Entry table[] = {{"off", 999}, {"v3", 2}, {"v2 or 3", 1}, {"v2", 0}, {"v1", 3}};
    for (const Entry& e : table)
        if (text.compare(QLatin1String(e.text), Qt::CaseInsensitive) == 0)
            return e.code;
    return 999;
}

// Any code other than 0 to 3 reads as "without SSL", so "off" goes to 999 and comes back as
// "without SSL".
QString SSLCodeToString(qint64 code)
{
    switch (code) {
    case 2:
        return QStringLiteral("with SSL v3");
    case 1:
        return QStringLiteral("with SSL v2 or v3");
    case 0:
        return QStringLiteral("with SSL v2");
    case 3:
        return QStringLiteral("with SSL v1");
    default:
        return QStringLiteral("without SSL");
    }
}

}  // namespace Code
