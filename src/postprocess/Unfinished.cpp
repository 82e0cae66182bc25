#include "postprocess/Unfinished.h"

#include "core/Code.h"
#include "db/Database.h"

namespace Unfinished {
namespace {

bool open(db::Database& conn) { return !Code::fGlobalDB.isEmpty() && conn.open(Code::fGlobalDB); }

bool openTable(db::Database& conn)
{
    return open(conn)
        && conn.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS Unfinished (ID integer, Tool varchar, "
                                    "Input varchar, Extra varchar, PRIMARY KEY(ID))"));
}

// Reading writes nothing, so a start never waits for another writer; a
// database without the table has no run on record.
bool openForReading(db::Database& conn)
{
    return open(conn)
        && conn.first(QStringLiteral("Select name from sqlite_master where type='table' and name='Unfinished'"))
                   .columnCount()
            > 0;
}

}  // namespace

qint64 Add(const QString& tool, const QString& input, const QString& extra)
{
    try {
        db::Database conn;
        if (!openTable(conn))
            return 0;
        const db::Row known =
            conn.first(QStringLiteral("Select ID from Unfinished where Tool=? and Input=?"), {tool, input});
        if (known.columnCount() > 0) {
            conn.exec(QStringLiteral("Update Unfinished Set Extra=? where ID=?"), {extra, known.integer("ID")});
            return known.integer(QStringLiteral("ID"));
        }
        if (!conn.exec(QStringLiteral("Insert into Unfinished (Tool, Input, Extra) values (?, ?, ?)"),
                       {tool, input, extra}))
            return 0;
        return conn.lastInsertId();
    } catch (const db::Error&) {
        return 0;
    }
}

void Remove(qint64 id)
{
    if (id == 0)
        return;
    try {
        db::Database conn;
        if (openForReading(conn))
            conn.exec(QStringLiteral("Delete from Unfinished where ID=?"), {id});
    } catch (const db::Error&) {
    }
}

std::vector<Run> All()
{
    std::vector<Run> runs;
    try {
        db::Database conn;
        if (!openForReading(conn))
            return runs;
        for (const db::Row& r : conn.query(QStringLiteral("Select * from Unfinished Order by ID")))
            runs.push_back({r.integer(QStringLiteral("ID")), r.text(QStringLiteral("Tool")),
                            r.text(QStringLiteral("Input")), r.text(QStringLiteral("Extra"))});
    } catch (const db::Error&) {
    }
    return runs;
}

}  // namespace Unfinished
