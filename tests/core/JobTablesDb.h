#pragma once
// A database made by the schema code, in the test's home, that
// Code::fGlobalDB points at.

#include "app/Schema.h"
#include "core/Code.h"
#include "db/Database.h"
#include "support/Recorders.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

inline QString makeSchemaDatabase()
{
    const QString path = testHome() + QStringLiteral("/schema-test.sqlite");
    QFile::remove(path);
    db::Database conn;
    EXPECT_TRUE(conn.open(path, true)) << conn.error().toStdString();
    for (const QString& sql : Schema::tableStatements())
        EXPECT_TRUE(conn.exec(sql)) << conn.error().toStdString();
    Code::fGlobalDB = path;
    return path;
}

// Runs statements on a connection of the test's own; each must succeed.
inline void execAll(const QStringList& statements)
{
    db::Database conn;
    ASSERT_TRUE(conn.open(Code::fGlobalDB)) << conn.error().toStdString();
    for (const QString& sql : statements)
        ASSERT_TRUE(conn.exec(sql)) << sql.toStdString() << ": " << conn.error().toStdString();
}

// One column of a table, ordered by ID.
inline QStringList columnOf(const QString& table, const QString& column)
{
    db::Database conn;
    EXPECT_TRUE(conn.open(Code::fGlobalDB));
    QStringList out;
    for (const db::Row& r : conn.query(QStringLiteral("Select %1 from %2 order by ID").arg(column, table)))
        out << r.value(0).toString();
    return out;
}
