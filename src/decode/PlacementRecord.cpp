#include "decode/PlacementRecord.h"

#include "core/Code.h"
#include "db/Database.h"

#include <QVariant>

namespace decode {
namespace {

bool writePath(const QString& queueName, const QVariant& path)
{
    db::Database conn;
    if (!conn.open(Code::fGlobalDB))
        return false;
    // The note is the next start's proof that the file it names is this
    // row's: it reaches the disk with its commit, before the file is placed
    // and the part files go, not at a later checkpoint.
    conn.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    return conn.exec(QStringLiteral("Update NZBFiles Set Path=? where Filename=? "
                                    "and (MD5hash16 is null or MD5hash16='none')"),
                     {path, queueName})
        && conn.changes() > 0;
}

}  // namespace

bool RecordPlacement(const QString& queueName, const QString& finalPath)
{
    return writePath(queueName, finalPath);
}

void ClearPlacement(const QString& queueName)
{
    writePath(queueName, QVariant());
}

bool NotDoneValue(const QVariant& md5hash16)
{
    return md5hash16.isNull() || md5hash16.toString() == QLatin1String("none");
}

bool RecordedDoneValue(const QVariant& md5hash16)
{
    constexpr qsizetype kDigits = 32;
    const QString value = md5hash16.toString();
    if (value.size() < kDigits + 2 || value[kDigits] != QLatin1Char('-'))
        return false;
    auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    for (qsizetype i = 0; i < kDigits; ++i)
        if (!digit(value[i]) && !(value[i] >= QLatin1Char('A') && value[i] <= QLatin1Char('F')))
            return false;
    for (qsizetype i = kDigits + 1; i < value.size(); ++i)
        if (!digit(value[i]))
            return false;
    return true;
}

}  // namespace decode
