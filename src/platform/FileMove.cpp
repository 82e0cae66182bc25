#include "platform/FileMove.h"

#include "core/Fd.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::FileMove {
namespace {

// Renames without ever replacing what is at `to`.
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP)
        return err;
    // A file system without the no-replace flag: a hard link fails when the
    // name is taken, then the old name goes.
    if (::link(from.constData(), to.constData()) == 0) {
        if (::unlink(from.constData()) == 0)
            return 0;
        const int unlinkErr = errno;
        ::unlink(to.constData());
        return unlinkErr;
    }
    const int linkErr = errno;
    if (linkErr != EPERM && linkErr != EOPNOTSUPP)
        return linkErr;
    // No hard links either (or a folder): test, then rename.
    struct stat st;
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

int realRename(const QString& from, const QString& to)
{
    return renameNoReplace(QFile::encodeName(from), QFile::encodeName(to));
}

RenameFn& hook()
{
    static RenameFn fn;
    return fn;
}

FlushFn& flushHook()
{
    static FlushFn fn;
    return fn;
}

int writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

// Copies a regular file into the folder under a temporary name, then gives
// it its name; the source is untouched. Returns 0 or errno.
int copyIn(const QByteArray& source, const QByteArray& folder, const QByteArray& target, const std::atomic<bool>* stop)
{
    Fd in(::open(source.constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return errno;
    struct stat st;
    if (::fstat(in.get(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EXDEV;  // only files are carried across file systems

    QByteArray temp = folder + "/.qv-move-XXXXXX";
    Fd out(::mkostemp(temp.data(), O_CLOEXEC));
    if (out.get() < 0)
        return errno;

    int err = 0;
    std::vector<char> buffer(1 << 18);
    for (;;) {
        if (stop && stop->load()) {
            err = ECANCELED;
            break;
        }
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        if (n == 0)
            break;
        if ((err = writeAll(out.get(), buffer.data(), static_cast<size_t>(n))) != 0)
            break;
    }
    if (err == 0 && ::fchmod(out.get(), st.st_mode & 07777) != 0)
        err = errno;
    if (err == 0) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out.get(), times);  // the times are a courtesy
    }
    if (err == 0 && ::fsync(out.get()) != 0)
        err = errno;
    const int closeErr = out.close();
    if (err == 0)
        err = closeErr;
    if (err == 0)
        err = renameNoReplace(temp, target);
    if (err != 0)
        ::unlink(temp.constData());
    return err;
}

}  // namespace

std::optional<QString> childPath(const QString& folder, const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QChar(0)))
        return std::nullopt;
    return folder + QLatin1Char('/') + name;
}

int moveInto(const QString& source, const QString& folder, const std::atomic<bool>* stop)
{
    const QString name = QFileInfo(source).fileName();
    const std::optional<QString> target = childPath(folder, name);
    if (!target || folder.isEmpty() || folder.contains(QChar(0)) || source.contains(QChar(0)))
        return EINVAL;
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(*target);
    struct stat st;
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;

    const int err = hook() ? hook()(source, *target) : realRename(source, *target);
    if (err != EXDEV)
        return err;

    const int copyErr = copyIn(from, QFile::encodeName(folder), to, stop);
    if (copyErr != 0)
        return copyErr;
    // The copy's name reaches the disk before the source goes: else a power
    // cut could leave neither. When it cannot, the copy goes, the source
    // stays.
    if (const int flushErr = flushHook() ? flushHook()(folder) : flushToDisk(folder, true); flushErr != 0) {
        ::unlink(to.constData());
        return flushErr;
    }
    if (::unlink(from.constData()) != 0) {
        // The file stays where it was rather than standing in two places.
        const int unlinkErr = errno;
        ::unlink(to.constData());
        return unlinkErr;
    }
    return 0;
}

void setRenameHook(RenameFn fn) { hook() = std::move(fn); }

void setFlushHook(FlushFn fn) { flushHook() = std::move(fn); }

int flushToDisk(const QString& path, bool folder)
{
    const QByteArray name = QFile::encodeName(path);
    auto openAs = [&name](int mode) {
        int fd;
        do
            fd = ::open(name.constData(), mode | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
        return fd;
    };
    int fd = openAs(folder ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    if (fd < 0 && errno == EACCES && !folder)
        fd = openAs(O_WRONLY);  // a file its owner may write but not read
    if (fd < 0)
        return errno;
    const int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return flushOutcome(err);
}

int flushOutcome(int err)
{
    // No flush on this file system (some network and user-space ones): as
    // far as it can go. A file system gone read-only under us (after an
    // error of its own) has not kept what was just written: a failure.
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP)
        return 0;
    return err;
}

}  // namespace platform::FileMove
