#include "core/DebugLog.h"

#include "core/Code.h"
#include "platform/Clock.h"

#include <QFile>
#include <QTextStream>

namespace Code {

QString DebugEntry(int hour, int minute, int second, const QString& place, const QString& text)
{
    return QStringLiteral("%1:%2:%3 - %4: %5\r\n")
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(second, 2, 10, QLatin1Char('0'))
        .arg(place, text);
}

void StartDebugMode() noexcept
{
    // The log is a witness: when it cannot be made, the run it would have
    // recorded goes on without it.
    try {
        {
            std::lock_guard<std::mutex> lock(DebugLock);
            DebugFile = AppDataFolder + QStringLiteral("/Quorvane-Debug.txt");
            auto file = std::make_shared<QFile>(DebugFile);
            if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
                return;
            file->close();
            DebugStream = file;
        }
        WriteDebug(QStringLiteral("StartDebugMode"), DebugName);
    } catch (...) {
    }
}

void WriteDebug(const QString& place, const QString& text) noexcept
{
    if (!DebugOn.load())
        return;
    // A failed entry is dropped here: the caller, on whatever thread and
    // often inside its own failure handler, goes on as if it had been
    // written.
    try {
        std::lock_guard<std::mutex> lock(DebugLock);
        if (DebugFile.isEmpty() || !DebugStream)
            return;
        const QTime now = platform::Clock::now().time();
        const QString entry = DebugEntry(now.hour(), now.minute(), now.second(), place, text);
        auto file = std::make_shared<QFile>(DebugFile);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        const QByteArray bytes = entry.toUtf8() + '\n';
        file->write(bytes);
        file->close();
        DebugStream = file;
    } catch (...) {
    }
}

}  // namespace Code
