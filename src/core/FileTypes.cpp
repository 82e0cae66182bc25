#include "core/FileTypes.h"

#include "core/Code.h"
#include "db/Database.h"

namespace Code {

void LoadTypes()
{
    db::Database conn;
    if (!conn.open(fGlobalDB))
        return;
    QStringList types;
    for (const db::Row& row : conn.query(QStringLiteral("Select Ext from FileTypes")))
        types << row.text(QStringLiteral("Ext"));
    std::lock_guard<std::mutex> lock(TypesLock);
    Types = types;
    NeedToLoadTypes = false;
}

}  // namespace Code
