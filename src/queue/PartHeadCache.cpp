#include "queue/PartHeadCache.h"

#include "core/Code.h"
#include "core/Fd.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <future>
#include <memory>
#include <thread>

#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x00004000U
#endif

namespace PartHeadCache {
namespace {

constexpr char kMagicText[] = "QV part heads 2\n";
constexpr QByteArrayView kMagic(kMagicText, sizeof kMagicText - 1);
constexpr quint32 kByteOrder = 0x01020304;
constexpr qint64 kMaxFileSize = qint64(1) << 30;
// Longer than the coarsest file times a file system keeps (two seconds).
constexpr qint64 kSettleNs = qint64(3) * 1000 * 1000 * 1000;
constexpr size_t kBootIdSize = 36;
// An entry: device, inode, size, two times, and the sizes of its two texts.
constexpr qsizetype kEntryFixed = 5 * 8 + 2 * 4;

// Past this the clock counts as set back (a slow correction never gets
// near it in the life of a cache file).
constexpr qint64 kClockStepNs = qint64(1000) * 1000 * 1000;
constexpr long kFuseMagic = 0x65735546;
constexpr auto kSyncWait = std::chrono::seconds(5);

struct Header {
    char boot[kBootIdSize];
    quint64 mount;
    quint64 generation;  // never 0 in a file written here
    qint64 writtenAt;
    qint64 clockOffset;
    quint64 count;
};
constexpr qsizetype kEntriesAt = kMagic.size() + qsizetype(sizeof(quint32) + sizeof(Header));

QString syncedPath(const QString& path) { return path + QStringLiteral(".synced"); }

bool sameRun(const Header& header, const Run& run)
{
    // Without a boot id nothing tells a restart of the machine, nor a
    // drive mounted anew without a mount id.
    return !run.boot.isEmpty() && QByteArrayView(header.boot, kBootIdSize) == run.boot && run.mount != 0
        && header.mount == run.mount;
}

// The bytes of a plain file of at most `limit` bytes; false for anything
// else. Never waits on a pipe or a device put in the file's place.
bool readPlainFile(const QString& path, qint64 limit, QByteArray& data)
{
    const Fd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0)
        return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit)
        return false;
    data.resize(qsizetype(st.st_size));
    qsizetype got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd.get(), data.data() + got, size_t(data.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += n;
    }
    return true;
}

// The header and entries of a cache file whose layout and check sum hold.
bool readFile(const QString& path, Header& header, QByteArray& data)
{
    if (!readPlainFile(path, kMaxFileSize, data))
        return false;
    if (data.size() < kEntriesAt + qsizetype(sizeof(quint32)) || !data.startsWith(kMagic))
        return false;
    quint32 stored = 0;
    const qsizetype body = data.size() - qsizetype(sizeof stored);
    std::memcpy(&stored, data.constData() + body, sizeof stored);
    if (quint32(crc32(0L, reinterpret_cast<const Bytef*>(data.constData()), uInt(body))) != stored)
        return false;
    quint32 order = 0;
    std::memcpy(&order, data.constData() + kMagic.size(), sizeof order);
    if (order != kByteOrder)
        return false;
    std::memcpy(&header, data.constData() + kMagic.size() + sizeof order, sizeof header);
    data.truncate(body);
    return header.generation != 0;
}

// The generation of the cache file that a quit marked as on the disk; 0
// when none.
quint64 syncedGeneration(const QString& path)
{
    QByteArray text;
    if (!readPlainFile(syncedPath(path), 64, text))
        return 0;
    bool ok = false;
    const quint64 g = text.trimmed().toULongLong(&ok, 16);
    return ok ? g : 0;
}

qint64 nanoseconds(clockid_t clock)
{
    timespec ts {};
    ::clock_gettime(clock, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Whether the clock kept on from the header's write to `run`: a clock set
// back in between could give a file made since the very times of an old
// one. In another boot only the wall clock can tell.
bool clockHeld(const Header& header, const Run& run, bool sameBoot)
{
    return run.now >= header.writtenAt && (!sameBoot || run.clockOffset >= header.clockOffset - kClockStepNs);
}

// The mount of the folder open as `fd`: an id never given again in this
// boot where the system has one. An older one may be given again, but a
// drive pulled out while mounted comes back as another device, which no
// entry names.
quint64 mountOf(int fd)
{
    struct statx sx {};
    if (fd < 0 || ::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID | STATX_MNT_ID_UNIQUE, &sx) != 0
        || !(sx.stx_mask & (STATX_MNT_ID | STATX_MNT_ID_UNIQUE)))
        return 0;
    return sx.stx_mnt_id;
}

// This run, less the mount.
Run bootAndClock()
{
    Run run;
    QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray boot = f.read(kBootIdSize);
        if (boot.size() == qsizetype(kBootIdSize))
            run.boot = boot;
    }
    run.now = nanoseconds(CLOCK_REALTIME);
    run.clockOffset = run.now - nanoseconds(CLOCK_BOOTTIME);
    return run;
}

size_t slotOf(quint64 device, quint64 inode, size_t mask)
{
    quint64 h = inode * 0x9E3779B97F4A7C15ull ^ device * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    return size_t(h) & mask;
}

template <typename T>
T at(const char* p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

}  // namespace

std::optional<Identity> IdentityOf(const struct stat& st)
{
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    Identity id;
    id.device = quint64(st.st_dev);
    id.inode = quint64(st.st_ino);
    id.size = qint64(st.st_size);
    id.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

qint64 Now() { return nanoseconds(CLOCK_REALTIME); }

bool Settled(const Identity& identity, qint64 now)
{
    // A file system that keeps no change time gives nothing to go by.
    if (identity.changed <= 0)
        return false;
    return std::max(identity.changed, identity.modified) <= now - kSettleNs;
}

Run ThisRun()
{
    Run run = bootAndClock();
    if (!Code::fParts.isEmpty()) {
        const Fd folder(::open(QFile::encodeName(Code::fParts.get()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        run.mount = mountOf(folder.get());
    }
    return run;
}

Cache Cache::Read(const QString& path, const Run& now)
{
    Cache cache;
    if (path.isEmpty())
        return cache;
    Header header {};
    QByteArray data;
    if (!readFile(path, header, data))
        return cache;
    const bool same = sameRun(header, now);
    if (!clockHeld(header, now, same) || (!same && syncedGeneration(path) != header.generation))
        return cache;
    // Every entry is checked to lie within the file before any is used.
    if (header.count > quint64(data.size() / kEntryFixed))
        return cache;
    size_t slots = 16;
    while (slots < header.count * 2)
        slots *= 2;
    std::vector<quint32> index(slots, 0);
    const size_t mask = slots - 1;
    qsizetype offset = kEntriesAt;
    for (quint64 i = 0; i < header.count; ++i) {
        if (data.size() - offset < kEntryFixed)
            return cache;
        const char* p = data.constData() + offset;
        const quint32 statusSize = at<quint32>(p + 40);
        const quint32 headerSize = at<quint32>(p + 44);
        if (statusSize > quint32(PartFile::kHeadBytes) || headerSize > quint32(PartFile::kHeadBytes)
            || data.size() - offset - kEntryFixed < qsizetype(statusSize) + qsizetype(headerSize))
            return cache;
        size_t slot = slotOf(at<quint64>(p), at<quint64>(p + 8), mask);
        while (index[slot] != 0)
            slot = (slot + 1) & mask;
        index[slot] = quint32(offset + 1);
        offset += kEntryFixed + statusSize + headerSize;
    }
    if (offset != data.size())
        return cache;
    cache.data_ = std::move(data);
    cache.slots_ = std::move(index);
    cache.count_ = size_t(header.count);
    return cache;
}

std::optional<PartFile::Named> Cache::find(const Identity& identity) const
{
    if (slots_.empty())
        return std::nullopt;
    const size_t mask = slots_.size() - 1;
    for (size_t slot = slotOf(identity.device, identity.inode, mask); slots_[slot] != 0; slot = (slot + 1) & mask) {
        const char* p = data_.constData() + slots_[slot] - 1;
        if (at<quint64>(p) != identity.device || at<quint64>(p + 8) != identity.inode)
            continue;
        if (at<qint64>(p + 16) != identity.size || at<qint64>(p + 24) != identity.modified
            || at<qint64>(p + 32) != identity.changed)
            return std::nullopt;
        const quint32 statusSize = at<quint32>(p + 40);
        const quint32 headerSize = at<quint32>(p + 44);
        PartFile::Named named;
        named.status = QByteArray::fromRawData(p + kEntryFixed, qsizetype(statusSize));
        named.header = QByteArray::fromRawData(p + kEntryFixed + statusSize, qsizetype(headerSize));
        return named;
    }
    return std::nullopt;
}

bool Cache::Write(const QString& path, const Entries& entries, const Run& now)
{
    if (path.isEmpty())
        return false;
    qsizetype size = kEntriesAt + qsizetype(sizeof(quint32));
    for (const auto& [id, named] : entries)
        size += kEntryFixed + named->status.size() + named->header.size();
    if (size > kMaxFileSize)
        return false;
    QByteArray out(size, Qt::Uninitialized);
    char* p = out.data();
    auto put = [&p](const void* bytes, size_t n) {
        std::memcpy(p, bytes, n);
        p += n;
    };
    put(kMagic.constData(), size_t(kMagic.size()));
    put(&kByteOrder, sizeof kByteOrder);
    Header header;
    std::memset(&header, 0, sizeof header);
    std::memcpy(header.boot, now.boot.constData(), std::min(size_t(now.boot.size()), kBootIdSize));
    header.mount = now.mount;
    header.generation = QRandomGenerator::system()->generate64() | 1;
    header.writtenAt = now.now;
    header.clockOffset = now.clockOffset;
    header.count = entries.size();
    put(&header, sizeof header);
    for (const auto& [id, named] : entries) {
        const quint32 statusSize = quint32(named->status.size());
        const quint32 headerSize = quint32(named->header.size());
        put(&id->device, 8);
        put(&id->inode, 8);
        put(&id->size, 8);
        put(&id->modified, 8);
        put(&id->changed, 8);
        put(&statusSize, 4);
        put(&headerSize, 4);
        put(named->status.constData(), statusSize);
        put(named->header.constData(), headerSize);
    }
    const quint32 crc = quint32(crc32(0L, reinterpret_cast<const Bytef*>(out.constData()), uInt(p - out.constData())));
    put(&crc, sizeof crc);

    // A name of its own, made new: never another writer's, nor anything
    // put there.
    QTemporaryFile f(path + QStringLiteral(".XXXXXX"));
    if (!f.open() || f.write(out) != out.size() || !f.flush())
        return false;
    f.close();
    if (std::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    f.setAutoRemove(false);
    return true;
}

void BringToDisk()
{
    const QString path = Path();
    if (path.isEmpty() || Code::fParts.isEmpty())
        return;
    Header header {};
    QByteArray data;
    // Only entries read in this run, with the clock kept on since, tell
    // what the disk holds once the page cache is written out.
    const Run run = bootAndClock();
    if (!readFile(path, header, data) || run.boot.isEmpty() || QByteArrayView(header.boot, kBootIdSize) != run.boot
        || !clockHeld(header, run, true) || syncedGeneration(path) == header.generation)
        return;
    // A disk that does not answer (a drive hung, a server gone) never holds
    // up the quit: everything that touches the Parts folder runs on a
    // thread of its own, which goes on alone past the wait and then marks
    // nothing. A sync still going from an earlier call is not doubled.
    static auto* syncing = new std::atomic<bool>(false);
    if (syncing->exchange(true))
        return;
    struct Synced {
        bool ok = false;
        quint64 mount = 0;
    };
    std::future<Synced> result;
    try {
        auto done = std::make_shared<std::promise<Synced>>();
        result = done->get_future();
        std::thread([folder = QFile::encodeName(Code::fParts.get()), done] {
            Synced synced;
            const Fd fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            struct statfs fs {};
            // A file system run by a program of its own cannot tell when its
            // files are on the disk.
            if (fd.get() >= 0 && ::fstatfs(fd.get(), &fs) == 0 && long(fs.f_type) != kFuseMagic) {
                synced.mount = mountOf(fd.get());
                synced.ok = ::syncfs(fd.get()) == 0;
            }
            syncing->store(false);
            done->set_value(synced);
        }).detach();
    } catch (...) {
        syncing->store(false);
        return;
    }
    if (result.wait_for(kSyncWait) != std::future_status::ready)
        return;
    const Synced synced = result.get();
    if (!synced.ok || synced.mount == 0 || synced.mount != header.mount)
        return;
    QSaveFile f(syncedPath(path));
    const QByteArray text = QByteArray::number(header.generation, 16) + '\n';
    if (f.open(QIODevice::WriteOnly) && f.write(text) == text.size())
        f.commit();
}

QString Path()
{
    return Code::AppDataFolder.isEmpty() ? QString() : Code::AppDataFolder + QStringLiteral("/PartFileHeads.dat");
}

}  // namespace PartHeadCache
