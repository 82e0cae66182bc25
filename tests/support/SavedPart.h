#pragma once
// A part file as a download saves it, for the article that the queued (or
// held) file of that name lists under that number.

#include "core/Code.h"
#include "core/PartFile.h"
#include "db/Database.h"

#include <QFile>
#include <QStringList>

namespace support {

// The message-id listed under `number` by the first queued file of that
// name (in any letter case, as the load matches them), or by a held file
// of it; a made-up one when no file lists it.
inline QString listedArticle(const QString& filename, qint64 number)
{
    db::Database conn;
    if (conn.open(Code::fGlobalDB)) {
        for (const char* table : {"NZBFiles", "Hold"}) {
            const db::Rows rows = conn.query(
                QStringLiteral("Select Parts from %1 where Filename=? COLLATE NOCASE Order by TheOrder").arg(QLatin1String(table)),
                {filename});
            for (const db::Row& row : rows) {
                for (const QString& entry : row.text(QStringLiteral("Parts")).split(QLatin1Char('\t'))) {
                    const QStringList fields = entry.split(QLatin1Char('-'));
                    if (fields.size() >= 3 && fields[0].toLongLong() == number)
                        return entry.section(QLatin1Char('-'), 2);
                }
            }
        }
    }
    return filename + QLatin1Char('.') + QString::number(number) + QStringLiteral("@unlisted");
}

// Writes the part file of part `number` of `filename`: the status line and
// the Message-ID header name the article, then a body.
inline bool writeSavedPart(const QString& filename, qint64 number, const QByteArray& body = "x")
{
    const QByteArray id = listedArticle(filename, number).toUtf8();
    QFile f(Code::fParts.get() + QLatin1Char('/') + PartFile::Name(filename, number));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = "220 0 <" + id + "> article\r\nMessage-ID: <" + id + ">\r\n\r\n" + body;
    return f.write(text) == text.size();
}

}  // namespace support
