#pragma once
#include "core/PartFile.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

// Small text rules shared by the queue's operations.
namespace QueueText {

// The number at the start of a text (blanks before it allowed), 0 when the
// text does not start with one: "12abc" is 12, "" and "x" are 0.
double Val(QStringView text);
// Val with the fraction dropped.
qint64 IntVal(QStringView text);

// The path of the item of that name in a folder, or nothing for a name the
// folder cannot hold (empty, ".", "..", a "/" or NUL in it, too long).
std::optional<QString> FolderItem(const QString& folder, const QString& name);
// Whether an item of that name exists in the folder; nothing when the
// folder cannot hold the name.
std::optional<bool> FolderItemExists(const QString& folder, const QString& name);

// Calls check(from, to) over the indexes 0..count, on several threads (at
// most eight) once there are many: each look-up is a system call of its
// own. Returns when every chunk is done; a chunk's exception comes out here.
void InChunks(size_t count, const std::function<void(size_t, size_t)>& check);

// For each name, whether an item of that name exists in the folder (names
// as the file system spells them). Many names are looked up on several
// threads at once: each look-up is a system call of its own.
std::vector<char> ExistingItems(const QString& folder, const std::vector<QByteArray>& names);
// For each name, whether a part file of that name stands in the folder for
// the article of the message-id beside it: one that holds another article
// does not (see PartFile::StandsFor). Only the heads of the part files
// that exist are read, as many at once as ExistingItems looks up.
std::vector<char> SavedParts(const QString& folder, const std::vector<QByteArray>& names,
                             const std::vector<QString>& messageIDs);

// The total-bytes cell: the byte total as a whole number of at least 27
// digits, padded with zeros on the left.
QString TotalBytesCell(double bytes, bool isNull);

// A PAR2 index name: ends ".par", or ends "par2" without ".vol" in it.
bool IsPar2IndexName(const QString& name);

}  // namespace QueueText
