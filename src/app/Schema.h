#pragma once
#include <QList>
#include <QMargins>
#include <QRect>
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

// Where a new database opens the download window, the queue window and
// decoder 1 (left, top, width, height as stored): one above the other at
// the screen's left, with room between them for a title bar.
inline constexpr QRect kSeedDownloader{5, 49, 739, 172};
inline constexpr QRect kSeedQueue{5, 267, 622, 247};
inline constexpr QRect kSeedDecoder{5, 581, 356, 75};

// The room those windows take on the screen: each with `frame` around it,
// the two with a menu bar with room for it. The first start's other windows
// keep out of it.
QList<QRect> firstStartFrames(const QMargins& frame);

// Inserts one seed row with bound values; false when it fails.
bool insertRow(db::Database& conn, const SeedRow& row);

// Creates every table and index and inserts the seed rows, in three
// transactions, checking every statement; false at the first failure.
bool createAll(db::Database& conn, const QString& buildNumber);

// Twelve digits: yy mm dd hh mm ss.
QString buildStamp(const class QDateTime& when);

}  // namespace Schema
