#pragma once
#include "core/PartFile.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

#include <optional>
#include <utility>
#include <vector>

// What the heads of part files named, kept from one load to the next in a
// file of the application-support folder, so that a load reads the head of
// a part file only once. An entry stands for one file as the file system
// identifies it: device, inode, size, and modification and change times.
// Any write to a file, or a file put in its place, gives other times or
// another inode, and its head is read again. Nothing else is trusted: a
// damaged or foreign cache file is read as empty.
namespace PartHeadCache {

struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified = 0;  // nanoseconds since the epoch
    qint64 changed = 0;
    bool operator==(const Identity&) const = default;
};

// The identity of a plain file; nothing for anything else.
std::optional<Identity> IdentityOf(const struct stat& st);

// The time now, as file times are kept.
qint64 Now();

// Whether an entry may be kept for that identity, read at `now`: only when
// the file's times lie a few seconds before it. A file system may keep
// times coarsely (to the second, or two): a file changed again within the
// same tick would keep its times, and the entry would no longer tell the
// truth.
bool Settled(const Identity& identity, qint64 now);

// The boot of the machine and the mount of the Parts folder that entries
// were read in. An entry read before a power cut, a crash of the system or
// a drive pulled out may tell of bytes that never reached the disk.
// The clock goes with them: a clock set back could give a new file the
// very times of an old one.
struct Run {
    QByteArray boot;         // empty when it cannot be told
    quint64 mount = 0;       // 0 when it cannot be told
    qint64 now = 0;          // the wall clock, as file times are kept
    qint64 clockOffset = 0;  // the wall clock less the time since the boot
};
Run ThisRun();

class Cache {
public:
    // The entries of the cache file at that path; none when it is missing,
    // damaged, too large, or of another layout; none when they were read in
    // another run than `now` and no quit since brought their files to the
    // disk (see BringToDisk); and none when the clock went back since they
    // were written.
    static Cache Read(const QString& path, const Run& now = ThisRun());

    // What the head of a file of exactly that identity named, or nothing.
    // The texts are the cache's own: they last as long as it does.
    std::optional<PartFile::Named> find(const Identity& identity) const;
    size_t size() const { return count_; }

    using Entries = std::vector<std::pair<const Identity*, const PartFile::Named*>>;
    // Writes the entries whole (a new file of its own, then a rename over
    // the cache file); false when that fails, and then the file keeps what
    // it held. Not synced: a cache file that a power cut damages fails its
    // check sum and is read as empty.
    static bool Write(const QString& path, const Entries& entries, const Run& now = ThisRun());

private:
    QByteArray data_;             // the file's entries, as read
    std::vector<quint32> slots_;  // open addressing by device and inode: an entry's offset + 1, or 0
    size_t count_ = 0;
};

// At the quit: once the files of the Parts folder are on the disk, the
// cache file's entries read in this run are marked (in "<cache file>.synced")
// to stand in a later run too. Waits a few seconds at most for the disk; a
// file system that cannot tell when its files are on the disk (one run by
// a program of its own) is never marked.
void BringToDisk();

// The cache file: "PartFileHeads.dat" in the application-support folder;
// empty when there is no such folder.
QString Path();

}  // namespace PartHeadCache
