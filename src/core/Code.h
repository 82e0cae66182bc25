#pragma once
// Application-wide state shared by the windows and workers. Everything is
// set during start-up or by the windows named beside each property; flags
// that a worker thread touches are atomic.

#include "core/ActiveParts.h"
#include "core/Records.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class QFile;
class Decoder;

namespace Code {

// A text that the main thread replaces while worker threads read it: each
// read copies the whole value under the lock, so a reader sees the old
// value or the new one, never a mixture.
class SharedText {
public:
    QString get() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return value_;
    }
    void set(const QString& value)
    {
        std::lock_guard<std::mutex> guard(lock_);
        value_ = value;
    }
    bool isEmpty() const { return get().isEmpty(); }
    void clear() { set(QString()); }

private:
    mutable std::mutex lock_;
    QString value_;
};

// Constants, set once at start-up.
inline QString CRLF;
inline qint64 MaxFileLength = 0;
inline QString DebugName;
inline QString ColWidthsQueue;
inline QString ColWidthsCheckFiles;
inline QString QuorvaneHomePage;
inline QString ThanksPage;

// Folders and files (absolute paths; empty means none).
inline QString AppDataFolder;  // folder paths carry no trailing "/"
inline QString fGlobalDB;
inline SharedText fParts;      // read by the decoders' threads
inline SharedText fDownloads;  // read by the decoders' threads
inline QString fApp;
inline QString fParApp;
inline QString fRarApp;
inline QString DebugFile;
inline std::shared_ptr<QFile> DebugStream;  // guarded by DebugLock

// Copies of settings.
inline std::atomic<bool> DebugOn{false};
inline QString DeleteWhenDone;
inline qint64 ServerErrorLimit = 0;
inline qint64 ServerErrorMinutes = 0;
inline bool ShowFolderTotals = false;
inline std::atomic<bool> StatsOpen{false};
inline std::atomic<bool> FirstRun{false};
inline std::atomic<bool> NoServers{false};
inline qint64 PelidornMessageID = 0;
inline QString MessageFileURL;

// Window flags.
inline std::atomic<bool> DownloaderOpen{false};
inline std::atomic<bool> ParJobOpen{false};
inline std::atomic<bool> RarJobOpen{false};
inline std::atomic<bool> MoveJobOpen{false};
inline std::atomic<bool> GotMessage{false};

// Download run.
inline std::atomic<bool> Downloading{false};
inline std::atomic<bool> StopFlag{false};
inline std::atomic<bool> AllFilesDone{false};
inline qint64 FeedListPointer = 0;
inline bool ParJobRunning = false;  // under csPar
inline bool RarJobRunning = false;  // under csRar

// The part stacks (main thread only).
inline PartStack aStack;
inline PartStack eStack;
inline ActivePartList aActiveParts;
inline GivenUpParts aGivenUpParts;

// Decoders, file types, finished files.
inline std::vector<Decoder*> Decoders;  // guarded by DecodersLock
inline std::mutex DecodersLock;
inline std::atomic<qint64> TopDecoderID{0};
// Raised by the quit: every decoder stops at its next safe point (before
// its finished file is placed in the Downloads folder), keeping the part
// files, so that the file is decoded again at the next start.
inline std::atomic<bool> DecodersStopping{false};
inline QStringList Types;  // guarded by TypesLock
inline std::mutex TypesLock;
inline std::atomic<bool> NeedToLoadTypes{false};
inline QStringList GlobalAncillary;

// Hand-shake flags between the import thread and the main thread: one
// writer on each side, read and cleared by the timer that polls them.
inline std::atomic<bool> ImportNzbDisable{false};
inline std::atomic<bool> ImportNZBClose{false};
inline std::atomic<qint64> ImportNzbChangeListIndex{0};
inline std::atomic<bool> QueueDisable{false};
inline std::atomic<bool> QueueLoad{false};
inline std::atomic<bool> QueueEnable{false};

// Critical sections.
inline std::mutex PartLock;
inline std::mutex csDecodeLock;
inline std::mutex csPar;
inline std::mutex csRar;

// Folder totals.
inline qint64 PartsCount = 0;
inline double PartsSize = 0;
inline qint64 DownloadsCount = 0;
inline double DownloadsSize = 0;

// Puts every property above back to the value the program starts with,
// as a new process has it. The critical sections are left alone.
void ResetState();

// The connection-type code of a server's stored SSL text, and back.
qint64 SSLStringToCode(const QString& text);
QString SSLCodeToString(qint64 code);

}  // namespace Code
