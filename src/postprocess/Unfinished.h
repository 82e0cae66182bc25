#pragma once
#include <QString>

#include <vector>

// Runs of par2 and unrar that have been launched and have not reached their
// verdict. A run is recorded as its tool starts and the record goes at the
// verdict, so a run cut short by a quit or a crash is still on record at the
// next start, which takes it up again. The table lives in the program's
// database beside the others; a database made before it existed gets it at
// first use.
namespace Unfinished {

struct Run {
    qint64 id = 0;
    QString tool;   // "par" or "rar"
    QString input;  // the file the tool was started on
    QString extra;  // what the run goes on to (a repair's first RAR volume)
};

inline const QString kPar = QStringLiteral("par");
inline const QString kRar = QStringLiteral("rar");

// Records a run; its id, or 0 when it could not be recorded. A run already
// on record for the same tool and input keeps its record (and id), so a
// resumed run is never recorded twice.
qint64 Add(const QString& tool, const QString& input, const QString& extra = QString());
// The run reached its verdict (or was given up on purpose).
void Remove(qint64 id);
// Every run on record, oldest first.
std::vector<Run> All();

}  // namespace Unfinished
