#include "postprocess/Unfinished.h"

#include "core/Code.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <mutex>
#include <set>

namespace Unfinished {
namespace {

// One writer at a time: the windows live on the main thread, but nothing
// keeps a worker from asking, and a read-modify-write must not interleave.
std::mutex g_lock;
// The job of the launch under way on this thread (see JobOfLaunch).
thread_local QString g_launchJob;
// The ids handed out in this process: ids are never reused while a window
// may still hold an old one, even when the file is emptied.
std::set<qint64> g_given;

// Each field percent-encoded, so that no tab, line end or "," of a path can
// break a line apart.
QByteArray encode(const QString& s) { return s.toUtf8().toPercentEncoding(); }
QString decode(const QByteArray& b) { return QString::fromUtf8(QByteArray::fromPercentEncoding(b)); }

// The largest id, for the reader and the writer alike: far below the end of
// the range, so that the next id never overflows, whatever the file says.
constexpr qint64 kMaxId = qint64(1) << 53;
// A record is a few lines; a file far beyond that is no record of ours.
constexpr qint64 kMaxRead = 16 * 1024 * 1024;

struct Store {
    qint64 next = 1;
    std::vector<Run> runs;
};

// Lines: "N<TAB>next id" and "R<TAB>id<TAB>tool<TAB>input<TAB>extra<TAB>job<TAB>before".
// A line that is neither, or whose id or tool is missing, is passed over.
// No file is an empty record; a file that stands there but cannot be read
// is none (nullopt): whatever it holds is not to be written over.
std::optional<Store> read()
{
    Store store;
    QFile file(FilePath());
    if (FilePath().isEmpty())
        return store;
    // A FIFO or a device would block the open, or never end: no record.
    if (const QFileInfo info(FilePath()); info.exists() && !info.isFile())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        if (QFileInfo::exists(FilePath()))
            return std::nullopt;
        return store;
    }
    const QByteArray all = file.read(kMaxRead);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QByteArrayList lines = all.split('\n');
    // Cut off by the limit, the last line is no whole line.
    if (all.size() == kMaxRead && !all.endsWith('\n'))
        lines.removeLast();
    for (const QByteArray& raw : std::as_const(lines)) {
        const QByteArrayList f = raw.trimmed().split('\t');
        bool ok = false;
        if (f.size() == 2 && f[0] == "N") {
            // The counter after the largest id is spent (the next id is
            // then one that is free); one beyond it is no counter of ours.
            const qint64 next = f[1].toLongLong(&ok);
            if (ok && next > 0 && next <= kMaxId + 1)
                store.next = std::max(store.next, next);
            continue;
        }
        if (f.size() < 4 || f[0] != "R")
            continue;
        Run run;
        run.id = f[1].toLongLong(&ok);
        run.tool = decode(f[2]);
        run.input = decode(f[3]);
        if (!ok || run.id <= 0 || run.id > kMaxId || run.tool.isEmpty() || run.input.isEmpty())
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
    // QSaveFile buffers: a write that fails on a full disk or past a size
    // limit shows only at the flush, and the commit would still rename the
    // cut file over the record.
    if (file.write(text) != text.size() || !file.flush()) {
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

namespace {

// Notes the run in the store as Add does; its id.
qint64 note(Store& store, const QString& tool, const QString& input, const QString& extra, const QStringList& before,
            bool* known)
{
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
            return r.id;
        }
    }
    if (known)
        *known = false;
    qint64 id = std::max(store.next, g_given.empty() ? 1 : *g_given.rbegin() + 1);
    if (id > kMaxId) {
        // Only a damaged or edited record spends the counter: the lowest id
        // that no run on record and no window of this process holds.
        auto taken = [&](qint64 candidate) {
            return g_given.count(candidate) > 0
                || std::any_of(store.runs.begin(), store.runs.end(), [&](const Run& r) { return r.id == candidate; });
        };
        for (id = 1; taken(id); ++id) {
        }
    }
    store.next = std::max(store.next, id + 1);
    store.runs.push_back(Run{id, tool, input, extra, g_launchJob, before});
    return id;
}

qint64 noteAndWrite(qint64 replaced, const QString& tool, const QString& input, const QString& extra,
                    const QStringList& before, bool* known)
{
    std::lock_guard<std::mutex> lock(g_lock);
    std::optional<Store> store = read();
    if (!store)
        return 0;
    const qint64 id = note(*store, tool, input, extra, before, known);
    if (replaced != id)
        std::erase_if(store->runs, [&](const Run& r) { return r.id == replaced; });
    if (!write(*store))
        return 0;
    g_given.insert(id);
    return id;
}

}  // namespace

qint64 Add(const QString& tool, const QString& input, const QString& extra, const QStringList& before, bool* known)
{
    return noteAndWrite(0, tool, input, extra, before, known);
}

qint64 Replace(qint64 replaced, const QString& tool, const QString& input, const QString& extra)
{
    return noteAndWrite(replaced, tool, input, extra, QStringList(), nullptr);
}

namespace {

// Reads the record, lets `change` alter the run of that id, and writes the
// record back when it did.
template <typename Change>
void changeRun(qint64 id, Change change)
{
    if (id == 0)
        return;
    std::lock_guard<std::mutex> lock(g_lock);
    std::optional<Store> store = read();
    if (!store)
        return;
    const auto run = std::find_if(store->runs.begin(), store->runs.end(), [&](const Run& r) { return r.id == id; });
    if (run != store->runs.end() && change(*store, run))
        write(*store);
}

}  // namespace

void Remove(qint64 id)
{
    changeRun(id, [id](Store& store, std::vector<Run>::iterator run) {
        store.runs.erase(std::remove_if(run, store.runs.end(), [id](const Run& r) { return r.id == id; }),
                         store.runs.end());
        return true;
    });
}

void SetJob(qint64 id, const QString& job)
{
    changeRun(id, [&job](Store&, std::vector<Run>::iterator run) {
        if (run->job == job)
            return false;
        run->job = job;
        return true;
    });
}

std::vector<Run> All()
{
    std::lock_guard<std::mutex> lock(g_lock);
    const std::optional<Store> store = read();
    return store ? store->runs : std::vector<Run>();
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
