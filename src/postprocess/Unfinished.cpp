#include "postprocess/Unfinished.h"

#include "core/Code.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <mutex>

namespace Unfinished {
namespace {

// One writer at a time: the windows live on the main thread, but nothing
// keeps a worker from asking, and a read-modify-write must not interleave.
std::mutex g_lock;
// The job of the launch under way on this thread (see JobOfLaunch).
thread_local QString g_launchJob;
// The last id handed out in this process: ids are never reused while a
// window may still hold an old one, even when the file is emptied.
qint64 g_lastId = 0;

// Each field percent-encoded, so that no tab, line end or "," of a path can
// break a line apart.
QByteArray encode(const QString& s) { return s.toUtf8().toPercentEncoding(); }
QString decode(const QByteArray& b) { return QString::fromUtf8(QByteArray::fromPercentEncoding(b)); }

// Ids and the counter stay far below the end of their range, so that the
// next id never overflows, whatever the file says.
constexpr qint64 kMaxId = qint64(1) << 53;
// A record is a few lines; a file far beyond that is no record of ours.
constexpr qint64 kMaxRead = 16 * 1024 * 1024;

struct Store {
    qint64 next = 1;
    std::vector<Run> runs;
};

// Lines: "N<TAB>next id" and "R<TAB>id<TAB>tool<TAB>input<TAB>extra<TAB>job<TAB>before".
// A line that is neither, or whose id or tool is missing, is passed over.
Store read()
{
    Store store;
    QFile file(FilePath());
    if (FilePath().isEmpty() || !file.open(QIODevice::ReadOnly))
        return store;
    const QByteArray all = file.read(kMaxRead);
    QByteArrayList lines = all.split('\n');
    // Cut off by the limit, the last line is no whole line.
    if (all.size() == kMaxRead && !all.endsWith('\n'))
        lines.removeLast();
    for (const QByteArray& raw : std::as_const(lines)) {
        const QByteArrayList f = raw.trimmed().split('\t');
        bool ok = false;
        if (f.size() == 2 && f[0] == "N") {
            const qint64 next = f[1].toLongLong(&ok);
            if (ok && next > 0 && next <= kMaxId)
                store.next = std::max(store.next, next);
            continue;
        }
        if (f.size() < 4 || f[0] != "R")
            continue;
        Run run;
        run.id = f[1].toLongLong(&ok);
        run.tool = decode(f[2]);
        run.input = decode(f[3]);
        if (!ok || run.id <= 0 || run.id >= kMaxId || run.tool.isEmpty() || run.input.isEmpty())
            continue;
        if (std::any_of(store.runs.begin(), store.runs.end(), [&](const Run& r) { return r.id == run.id; }))
            continue;
        run.extra = f.size() > 4 ? decode(f[4]) : QString();
        run.job = f.size() > 5 ? decode(f[5]) : QString();
        run.before = f.size() > 6 ? UnpackList(f[6]) : QStringList();
        store.runs.push_back(run);
    }
    for (const Run& r : store.runs)
        store.next = std::max(store.next, r.id + 1);
    return store;
}

// The whole record, written under a temporary name and renamed over the
// old one: a write cut short leaves the old record whole.
bool write(const Store& store)
{
    if (FilePath().isEmpty())
        return false;
    QByteArray text = "N\t" + QByteArray::number(store.next) + '\n';
    for (const Run& r : store.runs)
        text += "R\t" + QByteArray::number(r.id) + '\t' + encode(r.tool) + '\t' + encode(r.input) + '\t'
            + encode(r.extra) + '\t' + encode(r.job) + '\t' + PackList(r.before) + '\n';
    QSaveFile file(FilePath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace

QByteArray PackList(const QStringList& list)
{
    QByteArrayList parts;
    for (const QString& s : list)
        parts << encode(s);
    return parts.join(',');
}

QStringList UnpackList(const QByteArray& packed)
{
    QStringList out;
    if (packed.isEmpty())
        return out;
    for (const QByteArray& part : packed.split(','))
        out << decode(part);
    return out;
}

QString FilePath()
{
    return Code::AppDataFolder.isEmpty() ? QString() : Code::AppDataFolder + QStringLiteral("/Unfinished.txt");
}

qint64 Add(const QString& tool, const QString& input, const QString& extra, const QStringList& before, bool* known)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Store store = read();
    for (Run& r : store.runs) {
        if (r.tool == tool && r.input == input) {
            if (known)
                *known = true;
            r.extra = extra;
            // A run launched for no job keeps the job a run on record was
            // for: that job's list, which set it back to "Waiting", still
            // takes the run up, and the record must not as well.
            if (!g_launchJob.isEmpty())
                r.job = g_launchJob;
            return write(store) ? r.id : 0;
        }
    }
    if (known)
        *known = false;
    Run run{std::max(store.next, g_lastId + 1), tool, input, extra, g_launchJob, before};
    store.next = run.id + 1;
    store.runs.push_back(run);
    if (!write(store))
        return 0;
    g_lastId = run.id;
    return run.id;
}

void Remove(qint64 id)
{
    if (id == 0)
        return;
    std::lock_guard<std::mutex> lock(g_lock);
    Store store = read();
    const auto gone = std::remove_if(store.runs.begin(), store.runs.end(), [&](const Run& r) { return r.id == id; });
    if (gone == store.runs.end())
        return;
    store.runs.erase(gone, store.runs.end());
    write(store);
}

std::vector<Run> All()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return read().runs;
}

std::optional<Run> Find(qint64 id)
{
    if (id == 0)
        return std::nullopt;
    for (const Run& r : All())
        if (r.id == id)
            return r;
    return std::nullopt;
}

JobOfLaunch::JobOfLaunch(const QString& job) : previous_(g_launchJob) { g_launchJob = job; }
JobOfLaunch::~JobOfLaunch() { g_launchJob = previous_; }

}  // namespace Unfinished
