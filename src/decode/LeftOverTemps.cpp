#include "decode/LeftOverTemps.h"

#include <QFile>
#include <QFileInfo>

namespace decode {

QStringList DecoderTempPaths(const QString& partsFolder, qint64 id)
{
    const QString number = QString::number(id);
    return {partsFolder + QStringLiteral("/DecoderTemp") + number + QStringLiteral(".txt"),
            partsFolder + QStringLiteral("/QVRA-temp-") + number + QStringLiteral(".txt")};
}

QStringList RemoveOwnTemps(const QString& partsFolder, qint64 id, const std::function<bool(const QString& name)>& queued)
{
    QStringList removed;
    if (partsFolder.isEmpty())
        return removed;
    for (const QString& path : DecoderTempPaths(partsFolder, id)) {
        const QFileInfo info(path);
        if (!info.isFile() || info.isSymLink() || (queued && queued(info.fileName())))
            continue;
        if (QFile::remove(path))
            removed << path;
    }
    return removed;
}

}  // namespace decode
