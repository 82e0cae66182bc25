/*
 * Moves a finished extraction's files from the staging folder into the extracted folder, merging
 * folders and never replacing a file it did not write. The caller runs twins() first, then
 * compare() (possibly on a worker thread), then moveIn() with the same twin list. A Mover walks
 * the staging tree: it replaces a file only when compare() found it byte-identical and its size
 * and time are unchanged, moves any other occupant aside under freeName(), and clears allPlaced on
 * each failure. Every type check uses symlink_status, so a link is judged as itself and never
 * followed.
 */
#include "postprocess/rar/Placement.h"

#include "core/DebugLog.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <system_error>

namespace Placement {

namespace {

// The longest name a Linux file system takes, in bytes.
constexpr std::size_t kNameMax = 255;

bool present(const fs::path& path)
{
    std::error_code ec;
    // Any error while reading the status makes the path count as absent.
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

bool isRealDir(const fs::path& path)
{
    std::error_code ec;
    // A symlink to a folder is not a real folder here, so it is moved aside rather than merged
    // into.
    return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

bool isRegular(const fs::path& path)
{
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

// The entries of a folder, read before any of them is moved.
std::vector<fs::path> entriesOf(const fs::path& folder)
{
    std::vector<fs::path> out;
    std::error_code ec;
    // A folder that cannot be read yields an empty list. The whole list is read before anything
    // moves, so renames cannot disturb the iteration.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        out.push_back(entry.path());
    return out;
}

void logFailure(const QString& what, const fs::path& from, const fs::path& to, const std::error_code& ec)
{
    Code::WriteDebug(QStringLiteral("Rar.placeExtracted"), what + qPath(from) + QStringLiteral(" to ") + qPath(to)
                                                               + QStringLiteral(": ")
                                                               + QString::fromStdString(ec.message()));
}

// A rename that fails rather than replace whatever came to stand at `to`
// since it was looked at.
bool renameNoReplace(const fs::path& from, const fs::path& to, std::error_code& ec)
{
    ec.clear();
    // RENAME_NOREPLACE makes the kernel refuse with EEXIST in the same step as the rename, so
    // there is no gap after a check.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    const int err = errno;
    // EINVAL (the flag is unsupported by the file system) and ENOSYS (no such call) are the only
    // errors that fall back to check-then-rename. Any other error is returned as it is.
    if (err != EINVAL && err != ENOSYS) {
        ec = std::error_code(err, std::generic_category());
        return false;
    }
    // A file system that cannot refuse by itself: looked at just before.
    if (present(to)) {
        ec = std::make_error_code(std::errc::file_exists);
        return false;
    }
    fs::rename(from, to, ec);
    return !ec;
}

bool moveOrLog(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    if (renameNoReplace(from, to, ec))
        return true;
    logFailure(QStringLiteral("Can't move "), from, to, ec);
    return false;
}

class Mover {
public:
    // twins_ holds pointers into the caller's vector, and keep_ is a reference. Both must outlive
    // the Mover, and the vector must not be resized while it is in use.
    Mover(const Keep& keep, const std::vector<Twin>& twins) : keep_(keep)
    {
        for (const Twin& t : twins)
            twins_[t.relative.generic_string()] = &t;
    }

    void move(const fs::path& staged, const fs::path& target, const fs::path& relative)
    {
        if (isRealDir(staged)) {
            if (!wanted(staged, relative))
                return;
            // Folders are merged; something else standing at a folder's
            // place is kept aside.
            if (present(target) && !isRealDir(target) && !moveAside(target, staged.parent_path()))
                return;
            bool made = false;
            if (!present(target)) {
                std::error_code ec;
                made = fs::create_directory(target, ec);
                if (!made) {
                    logFailure(QStringLiteral("Can't make the folder for "), staged, target, ec);
                    allPlaced = false;
                    return;
                }
            }
            // Each level extends both paths. For example, staged "files/a/b.txt" goes to
            // extracted/"a/b.txt" with relative "a/b.txt".
            for (const fs::path& entry : entriesOf(staged))
                move(entry, target / entry.filename(), relative / entry.filename());
            // A folder made here for nothing that was kept goes again.
            std::error_code ec;
            // After Success every folder is kept, so empty archive folders stay. After errors, a
            // folder made here that ends up empty and was not itself reported whole is removed.
            if (made && fs::is_empty(target, ec) && !keep_(relative))
                fs::remove(target, ec);
            return;
        }
        if (!keep_(relative))
            return;
        if (present(target)) {
            if (ownEarlierOutput(relative, target)) {
                // The same bytes: nothing is lost by replacing it.
                std::error_code ec;
                // A plain rename, which does replace the target: the file there was found to be
                // the same bytes.
                fs::rename(staged, target, ec);
                if (ec) {
                    logFailure(QStringLiteral("Can't move "), staged, target, ec);
                    allPlaced = false;
                }
                return;
            }
            // When no aside name works, the staged file stays where it is.
            if (!moveAside(target, staged.parent_path()))
                return;
        }
        if (!moveOrLog(staged, target))
            allPlaced = false;
    }

    // Starts true and is only ever set to false, never reset.
    bool allPlaced = true;

private:
    // The entry or something below it is to be moved in.
    bool wanted(const fs::path& staged, const fs::path& relative) const
    {
        if (keep_(relative))
            return true;
        if (!isRealDir(staged))
            return false;
        // A folder is wanted when any entry below it, at any depth, is kept.
        for (const fs::path& entry : entriesOf(staged))
            if (wanted(entry, relative / entry.filename()))
                return true;
        return false;
    }

    bool moveAside(const fs::path& target, const fs::path& stagedFolder)
    {
        // The staged entry's own folder is checked too, so the aside name cannot collide with an
        // entry still waiting to move in.
        const fs::path aside = freeName(target, stagedFolder);
        if (aside.empty()) {
            logFailure(QStringLiteral("No free name to keep aside "), target, target.parent_path(),
                       std::make_error_code(std::errc::file_exists));
            allPlaced = false;
            return false;
        }
        if (moveOrLog(target, aside))
            return true;
        allPlaced = false;
        return false;
    }

    // Compared equal, and not changed since.
    bool ownEarlierOutput(const fs::path& relative, const fs::path& target) const
    {
        const auto it = twins_.find(relative.generic_string());
        // Size and time must still match what twins() recorded. A file changed since then is moved
        // aside instead of replaced.
        if (it == twins_.end() || !it->second->same || !isRegular(target))
            return false;
        std::error_code e1, e2;
        return fs::file_size(target, e1) == it->second->size && fs::last_write_time(target, e2) == it->second->targetTime
            && !e1 && !e2;
    }

    const Keep& keep_;
    std::map<std::string, const Twin*> twins_;
};

bool sameBytes(const fs::path& a, const fs::path& b, const std::atomic<bool>& stop, bool& stopped)
{
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    // A file that cannot be opened counts as different, so its counterpart is kept aside.
    if (!fa || !fb)
        return false;
    // Reads 1 MiB at a time, checking stop before each chunk.
    constexpr std::size_t kChunk = 1 << 20;
    std::vector<char> ba(kChunk), bb(kChunk);
    for (;;) {
        if (stop.load()) {
            stopped = true;
            return false;
        }
        fa.read(ba.data(), kChunk);
        fb.read(bb.data(), kChunk);
        const std::streamsize na = fa.gcount(), nb = fb.gcount();
        // Different counts mean different sizes.
        if (na != nb || !std::equal(ba.begin(), ba.begin() + na, bb.begin()))
            return false;
        // A short read marks the end. For example, with two 1 MiB files the second read gives 0
        // bytes from both, and eof on both gives true.
        if (na < static_cast<std::streamsize>(kChunk))
            return fa.eof() && fb.eof();
    }
}

}  // namespace

// QFile::encodeName gives the file system's byte spelling of the name, and decodeName turns it
// back.
fs::path fsPath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }
QString qPath(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.string())); }

std::vector<Twin> twins(const fs::path& staging, const fs::path& extracted, const Keep& keep)
{
    std::vector<Twin> out;
    std::error_code ec;
    // Iteration stops at the first error, keeping the twins found so far.
    for (fs::recursive_directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec)) {
        if (!isRegular(it->path()))
            continue;
        const fs::path relative = it->path().lexically_relative(staging);
        if (!keep(relative))
            continue;
        const fs::path target = extracted / relative;
        if (!isRegular(target))
            continue;
        std::error_code e1, e2, e3;
        const std::uintmax_t size = fs::file_size(target, e1);
        // Only same-sized pairs are twins; the size recorded is the target's.
        if (e1 || fs::file_size(it->path(), e2) != size || e2)
            continue;
        // The target's time lets the Mover detect a change made after the comparison.
        const fs::file_time_type time = fs::last_write_time(target, e3);
        if (!e3)
            out.push_back({relative, size, time});
    }
    return out;
}

bool compare(const fs::path& staging, const fs::path& extracted, std::vector<Twin>& twins,
             const std::atomic<bool>& stop)
{
    bool stopped = false;
    for (Twin& t : twins) {
        // When stopped, the remaining twins keep same=false and are treated as different.
        t.same = sameBytes(staging / t.relative, extracted / t.relative, stop, stopped);
        if (stopped)
            return false;
    }
    return true;
}

bool moveIn(const fs::path& staging, const fs::path& extracted, const Keep& keep, const std::vector<Twin>& twins)
{
    Mover mover(keep, twins);
    for (const fs::path& entry : entriesOf(staging))
        mover.move(entry, extracted / entry.filename(), entry.filename());
    return mover.allPlaced;
}

fs::path freeName(const fs::path& target, const fs::path& stagedFolder)
{
    const std::string name = target.filename().string();
    const std::size_t dot = name.rfind('.');
    // A folder's name is never split, and dot>0 keeps a name like ".cfg" whole as its stem.
    const bool hasExtension = dot != std::string::npos && dot > 0 && !isRealDir(target);
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    for (int n = 1; n < 100000; ++n) {
        const std::string number = " (" + std::to_string(n) + ")";
        // " (1)" takes 4 bytes, leaving room for 251.
        const std::size_t room = kNameMax - number.size();
        // An extension that leaves no room for the stem is taken as part of
        // it.
        const bool keepExtension = extension.size() < room;
        const std::string& s = keepExtension ? stem : name;
        const std::string e = keepExtension ? extension : std::string();
        // No underflow: e is non-empty only when it is shorter than room.
        std::size_t cut = std::min(s.size(), room - e.size());
        // Never inside a character: back off over UTF-8 continuation bytes.
        while (cut > 0 && cut < s.size() && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
            --cut;
        const fs::path candidate = s.substr(0, cut) + number + e;
        if (!present(target.parent_path() / candidate) && !present(stagedFolder / candidate))
            return target.parent_path() / candidate;
    }
    // All 99999 numbers are taken.
    return fs::path();
}

}  // namespace Placement
