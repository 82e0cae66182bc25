#include "download/protocol/PartFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace PartFile {
namespace {

bool fitsFolder(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) && QFile::encodeName(name).size() <= 255;
}

}  // namespace

void Unstuff(QByteArray& text)
{
    static const char kStuffed[] = "\r\n..";
    qsizetype match = text.indexOf(kStuffed);
    if (match < 0)
        return;
    // One pass, compacting in place: each match loses its second dot. Only
    // bytes before the read position are written, so the search ahead sees
    // the text as received.
    char* data = text.data();
    const qsizetype size = text.size();
    qsizetype out = match;
    qsizetype in = match;
    for (;;) {
        const qsizetype keep = match < 0 ? size : match + 3;  // through CR LF "."
        std::memmove(data + out, data + in, static_cast<size_t>(keep - in));
        out += keep - in;
        if (match < 0)
            break;
        in = keep + 1;  // past the dropped dot
        match = text.indexOf(kStuffed, in);
    }
    text.truncate(out);
}

Result Save(const QString& folder, const QString& tempName, const QString& finalName, const QByteArray& data)
{
    Result r;
    if (folder.isEmpty() || !fitsFolder(tempName) || !fitsFolder(finalName))
        return r;
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        return r;
    const QString tempPath = folder + QLatin1Char('/') + tempName;
    const QString finalPath = folder + QLatin1Char('/') + finalName;
    if (QFileInfo::exists(tempPath) || QFileInfo(tempPath).isSymLink()) {
        QFile::remove(tempPath);
        r.leftOverDeleted = true;
    }
    {
        QFile f(tempPath);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            return r;
        }
        const bool written = f.write(data) == data.size() && f.flush();
        f.close();
        if (!written || f.error() != QFileDevice::NoError) {
            QFile::remove(tempPath);
            return r;
        }
    }
    // rename(2) replaces an existing part file in one step.
    if (std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(finalPath).constData()) != 0) {
        r.outcome = RenameFailed;
        return r;
    }
    r.outcome = Saved;
    r.size = QFileInfo(finalPath).size();
    return r;
}

}  // namespace PartFile
