/*
 * Builds a fresh connection record from one Servers row: it copies the row's identity, address and
 * login fields, turns the SSL text into a code, and starts the record switched on and unconnected.
 */
#include "core/ServerRecord.h"

#include "core/Code.h"
#include "db/Database.h"

namespace Code {

NewsServerPtr NewsServerFromRow(const db::Row& row, Qt::CaseSensitivity setGroupCase)
{
    auto server = std::make_shared<NewsServer>();
    server->ID = row.integer(QStringLiteral("ID"));
    server->Name = row.text(QStringLiteral("Name"));
    server->URL = row.text(QStringLiteral("URL"));
    server->Port = row.integer(QStringLiteral("Port"));
    server->SSL = SSLStringToCode(row.text(QStringLiteral("SSL")));
    server->State = QStringLiteral("Created");
    server->Connected = false;
    server->Stalled = false;
    server->Username = row.text(QStringLiteral("Username"));
    server->Password = row.text(QStringLiteral("Password"));
    // Only the text "y" gives true ("Y" too when setGroupCase is Qt::CaseInsensitive); empty or
    // other text gives false.
    server->SetGroup = row.text(QStringLiteral("SetGroup")).compare(QLatin1String("y"), setGroupCase) == 0;
    server->Active = true;
    server->aStack.clear();
    return server;
}

}  // namespace Code
