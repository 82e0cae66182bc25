/*
 * Names the joined and the decoded temporary file of one decoder in the Parts folder, and removes
 * that pair when each is a plain file that no queue row names.
 */
#include "decode/LeftOverTemps.h"

#include <QFile>
#include <QFileInfo>

namespace decode {

QString JoinedTempPath(const QString& partsFolder, qint64 id)
{
    return partsFolder + QStringLiteral("/DecoderTemp") + QString::number(id) + QStringLiteral(".txt");
}

QString DecodedTempPath(const QString& partsFolder, qint64 id)
{
    return partsFolder + QStringLiteral("/QVRA-temp-") + QString::number(id) + QStringLiteral(".txt");
}

QStringList RemoveOwnTemps(const QString& partsFolder, qint64 id, const std::function<bool(const QString& name)>& queued)
{
    QStringList removed;
    if (partsFolder.isEmpty())
        return removed;
    for (const QString& path : {JoinedTempPath(partsFolder, id), DecodedTempPath(partsFolder, id)}) {
        const QFileInfo info(path);
        // isFile follows links, so the link test is what keeps a symbolic link at either name from
        // removal; a missing name is skipped, and a failed removal is simply not listed.
        if (!info.isFile() || info.isSymLink() || (queued && queued(info.fileName())))
            continue;
        if (QFile::remove(path))
            removed << path;
    }
    return removed;
}

}  // namespace decode
