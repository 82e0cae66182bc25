#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace db {
class Database;
}

namespace Schema {

// The CREATE TABLE statements, in the order of creation.
const QStringList& tableStatements();
// The CREATE INDEX statements.
const QStringList& indexStatements();

// One seed row: its table and its columns with values.
struct SeedRow {
    QString table;
    std::vector<std::pair<QString, QVariant>> values;
};

// The rows a new database starts with, in the order of insertion. Takes
// the folder paths and the column widths from Code, and the build stamp.
std::vector<SeedRow> seedRows(const QString& buildNumber);

// How far from the screen's left edge the windows that a new database
// places (download, queue, decoder 1) reach, their frames included.
inline constexpr int kFirstColumnWidth = 752;

// Inserts one seed row with bound values; false when it fails.
bool insertRow(db::Database& conn, const SeedRow& row);

// Creates every table and index and inserts the seed rows, in three
// transactions, checking every statement; false at the first failure.
bool createAll(db::Database& conn, const QString& buildNumber);

// Twelve digits: yy mm dd hh mm ss.
QString buildStamp(const class QDateTime& when);

}  // namespace Schema
