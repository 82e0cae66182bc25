#include "decode/LeftOverTemps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace decode {
namespace {

const QLatin1String kJoined("DecoderTemp");
const QLatin1String kDecoded("QVRA-temp-");
const QLatin1String kText(".txt");
const QLatin1String kIncoming(".QV-incoming-");

// Plain decimal digits as QString::number writes an ID.
std::optional<qint64> idOf(QStringView digits)
{
    bool ok = false;
    const qint64 id = digits.toLongLong(&ok);
    if (!ok || QString::number(id) != digits)
        return std::nullopt;
    return id;
}

bool isFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

}  // namespace

std::optional<qint64> DecoderTempId(const QString& name)
{
    if (!name.endsWith(kText))
        return std::nullopt;
    for (const QLatin1String& stem : {kJoined, kDecoded})
        if (name.startsWith(stem))
            return idOf(QStringView(name).mid(stem.size(), name.size() - stem.size() - kText.size()));
    return std::nullopt;
}

bool IsIncomingCopyName(const QString& name)
{
    // QTemporaryFile's six letters and digits after the prefix.
    if (!name.startsWith(kIncoming) || name.size() != kIncoming.size() + 6)
        return false;
    for (qsizetype i = kIncoming.size(); i < name.size(); ++i) {
        const QChar c = name[i];
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
            return false;
    }
    return true;
}

QStringList RemoveLeftOverTemps(const LeftOverScope& scope)
{
    QStringList removed;
    auto take = [&](const QString& folder, const QString& name) {
        const QString path = folder + QLatin1Char('/') + name;
        if (!isFile(path) || (scope.queued && scope.queued(name)))
            return;
        if (QFile::remove(path))
            removed << path;
    };
    if (!scope.partsFolder.isEmpty()) {
        const QStringList names =
            QDir(scope.partsFolder)
                .entryList({kJoined + QLatin1String("*") + kText, kDecoded + QLatin1String("*") + kText},
                           QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
        for (const QString& name : names)
            if (const std::optional<qint64> id = DecoderTempId(name); id && !scope.busyIds.contains(*id))
                take(scope.partsFolder, name);
    }
    // A copy's hidden name names no decoder: only with no decoder at work.
    if (!scope.anyWorker && !scope.downloadsFolder.isEmpty()) {
        const QStringList names = QDir(scope.downloadsFolder)
                                      .entryList({kIncoming + QLatin1String("*")},
                                                 QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
        for (const QString& name : names)
            if (IsIncomingCopyName(name))
                take(scope.downloadsFolder, name);
    }
    return removed;
}

}  // namespace decode
