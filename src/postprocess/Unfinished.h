#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Runs of par2 and unrar that have been launched and have not reached their
// verdict. A run is recorded as its tool starts (an extraction that a good
// repair hands over, as the repair's record goes) and the record goes at the
// verdict, so a run cut short by a quit or a crash is still on record at the
// next start, which takes it up again.
//
// The record is a small file of its own in the application's folder
// ("Unfinished.txt"), never a table of the database, whose layout no start
// changes. It is written whole each time (a temporary file renamed over the
// old one), so a write cut short leaves the previous record as it was. A
// line that cannot be read is passed over; the rest of the file still counts.
// A file that stands there but cannot be read is never written over: nothing
// is on record then, and nothing can be recorded.
namespace Unfinished {

struct Run {
    qint64 id = 0;
    QString tool;   // "par" or "rar"
    QString input;  // the file the tool was started on
    QString extra;  // what the run goes on to (a repair's first RAR volume)
    // The job of a job manager the run was started for ("ParJob 12"): while
    // the job list keeps that job, it takes the run up, not the record.
    QString job;
    // The copies ("name.N") of the set's files that stood beside the input
    // when the first of its runs was recorded: what no run on record made.
    QStringList before;
};

inline const QString kPar = QStringLiteral("par");
inline const QString kRar = QStringLiteral("rar");

// Records a run; its id, or 0 when it could not be recorded. A run already
// on record for the same tool and input keeps its record (its id and the
// copies noted before its first run), so a resumed run is never recorded
// twice; its extra becomes the one given, and its job the launch's job when
// there is one. *known tells which it was.
qint64 Add(const QString& tool, const QString& input, const QString& extra = QString(),
           const QStringList& before = QStringList(), bool* known = nullptr);
// Records a run as Add does, in place of the run on record under that id
// (0: none), in one write: the record never holds neither, nor both. Its
// id, or 0 when it could not be recorded; the run it was to replace then
// stays on record.
qint64 Replace(qint64 replaced, const QString& tool, const QString& input, const QString& extra = QString());
// The run reached its verdict (or was given up on purpose).
void Remove(qint64 id);
// The run on record under that id is now for that job (empty: for none),
// as when a window left with the run's record belongs to another job.
void SetJob(qint64 id, const QString& job);
// Every run on record, oldest first.
std::vector<Run> All();
// The run on record under that id.
std::optional<Run> Find(qint64 id);
// The file of the record.
QString FilePath();

// A list as one field of a record: each entry percent-encoded, joined by
// ","; an empty field is an empty list.
QByteArray PackList(const QStringList& list);
QStringList UnpackList(const QByteArray& packed);

// The job a run launched while it lives belongs to: a job manager's run
// window launches its tool inside one, and Add notes the job with the run.
class JobOfLaunch {
public:
    explicit JobOfLaunch(const QString& job);
    ~JobOfLaunch();
    JobOfLaunch(const JobOfLaunch&) = delete;
    JobOfLaunch& operator=(const JobOfLaunch&) = delete;

private:
    QString previous_;
};

}  // namespace Unfinished
