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

}  // namespace decode
