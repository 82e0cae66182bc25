#pragma once
// What the benchmarks share: quiet stand-ins for message boxes and the
// desktop, and a new database with the schema and seed rows.
#include "app/Schema.h"
#include "db/Database.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"

#include <cstdio>
#include <stdexcept>

namespace bench {

class QuietDialogs : public platform::DialogHandler {
public:
    void message(const QString& text, const QString&) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
    bool okCancel(const QString&, const QString&) override { return true; }
};

class QuietDesktop : public platform::DesktopHandler {
public:
    bool openUrl(const QString&) override { return true; }
    bool openFolder(const QString&) override { return true; }
    bool openFile(const QString&) override { return true; }
    void beep() override {}
    bool moveToTrash(const QString&) override { return false; }
};

inline void makeDatabase(const QString& path)
{
    db::Database conn;
    if (!conn.open(path, true) || !Schema::createAll(conn, QStringLiteral("000000000000")))
        throw std::runtime_error("can't create the database");
}

}  // namespace bench
