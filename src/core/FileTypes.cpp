#include "core/FileTypes.h"

#include "core/Code.h"
#include "core/MainThreadMessage.h"
#include "db/Database.h"

namespace Code {

void LoadTypes()
{
    db::Database conn;
    if (!conn.open(fGlobalDB))
        return;
    NeedToLoadTypes = false;

    db::Rows rows;
    try {
        rows = conn.query(QStringLiteral("Select * from FileTypes"));
    } catch (const db::Error&) {
        rows.clear();
    }
    if (rows.empty()) {
        {
            std::lock_guard<std::mutex> lock(TypesLock);
            Types.clear();
        }
        // Runs on the import thread too, when the parser reloads the list.
        MessageOnMainThread(QStringLiteral("Please add a FileType."));
        return;
    }

    // Patterns such as "r**" go last, so that a plain extension is always
    // tried before a numbered-volume pattern.
    QStringList types, patterns;
    for (const db::Row& row : rows) {
        const QString ext = row.text(QStringLiteral("Ext"));
        if (ext.contains(QLatin1String("**")))
            patterns << ext;
        else
            types << ext;
    }
    types << patterns;
    std::lock_guard<std::mutex> lock(TypesLock);
    Types = types;
}

}  // namespace Code
