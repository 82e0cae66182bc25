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
    db::Transaction t(conn);
    for (const QString& sql : Schema::tableStatements() + Schema::indexStatements())
        EXPECT_TRUE(conn.exec(sql)) << conn.error().toStdString();
    for (const Schema::SeedRow& row : Schema::seedRows(QStringLiteral("250101120000"))) {
        QStringList names, marks;
        for (const auto& v : row.values) {
            names << v.first;
            marks << QStringLiteral("?");
        }
        auto st = conn.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(row.table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        int i = 1;
        for (const auto& v : row.values)
            st->bind(i++, v.second);
        st->step();
    }
    EXPECT_TRUE(t.commit());
    Code::fGlobalDB = path;
    return path;
}
