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

void StartDebugMode()
{
    {
        std::lock_guard<std::mutex> lock(DebugLock);
        DebugFile = AppDataFolder + QStringLiteral("/Quorvane-Debug.txt");
        auto file = std::make_shared<QFile>(DebugFile);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            throw std::runtime_error("can't create the debug log");
        file->close();
        DebugStream = file;
    }
    WriteDebug(QStringLiteral("StartDebugMode"), DebugName);
}

void WriteDebug(const QString& place, const QString& text)
{
    if (!DebugOn.load())
        return;
    std::lock_guard<std::mutex> lock(DebugLock);
    if (DebugFile.isEmpty() || !DebugStream)
        return;
    const QTime now = platform::Clock::now().time();
    const QString entry = DebugEntry(now.hour(), now.minute(), now.second(), place, text);
    auto file = std::make_shared<QFile>(DebugFile);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
        throw std::runtime_error("can't open the debug log");
    const QByteArray bytes = entry.toUtf8() + '\n';
    const bool ok = file->write(bytes) == bytes.size();
    file->close();
    DebugStream = file;
    if (!ok)
        throw std::runtime_error("can't write the debug log");
}

}  // namespace Code
