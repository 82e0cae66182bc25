#pragma once
#include "core/PartFile.h"

#include <QByteArray>
#include <QString>

// The saving of a part file (its name and its proof: core/PartFile.h): the
// whole reply to ARTICLE, dot-stuffing undone, written under the
// connection's temporary name and then renamed, so that a part file never
// stands under its name half written.
namespace PartFile {

// Undoes NNTP dot-stuffing in place: every CR LF ".." becomes CR LF ".",
// left to right, matches not overlapping. The terminating "." line and
// lines after a bare LF are left as they are.
void Unstuff(QByteArray& text);

enum Outcome { Saved, Failed, RenameFailed };
struct Result {
    Outcome outcome = Failed;
    qint64 size = 0;               // of the part file, from the file system
    bool leftOverDeleted = false;  // a temporary file of an earlier save was removed
};

// Creates the folder when it is missing, deletes a left-over temporary
// file, writes the data to the temporary file in one write, closes it and
// renames it to the final name, replacing a file of that name (a part file
// left there by another article of the same file name included). A name the
// folder cannot hold ("/", NUL, "." or "..", too long) saves nothing; a
// failed write leaves no temporary file.
Result Save(const QString& folder, const QString& tempName, const QString& finalName, const QByteArray& data);

}  // namespace PartFile
