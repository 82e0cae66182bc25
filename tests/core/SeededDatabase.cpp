/*
 * Deletes any database file left at the path, then creates all tables and seed rows into a new
 * one, so each test starts from the same data; Code::AppDataFolder is moved into the test home as
 * well.
 */
#include "SeededDatabase.h"

#include "app/Schema.h"
#include "core/Code.h"
#include "db/Database.h"
#include "support/Recorders.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

QString makeSeededDatabase()
{
    Code::AppDataFolder = testHome() + QStringLiteral("/.local/share/Quorvane-64");
    QDir().mkpath(Code::AppDataFolder);
    const QString path = Code::AppDataFolder + QStringLiteral("/Quorvane-64.sqlite");
    QFile::remove(path);
    db::Database conn;
    EXPECT_TRUE(conn.open(path, true));
    EXPECT_TRUE(Schema::createAll(conn, QStringLiteral("250101120000"))) << conn.error().toStdString();
    Code::fGlobalDB = path;
    return path;
}
