#include "decode/FinishedFile.h"

#include "platform/FileMove.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace decode {
namespace {

std::mutex g_flushLock;
FlushFn g_flush;  // under g_flushLock; empty: the real flush

QString folderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

// 0, or the errno of a rename that must not replace `to`.
int renameNoReplace(const QString& fromPath, const QString& toPath)
{
    const QByteArray from = QFile::encodeName(fromPath);
    const QByteArray to = QFile::encodeName(toPath);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP)
        return err;
    // A file system without the no-replace rename: a hard link never
    // replaces either.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    const int linkErr = errno;
    if (linkErr != EPERM && linkErr != EOPNOTSUPP)
        return linkErr;
    // Nor hard links: test, then rename.
    if (QFileInfo::exists(toPath) || QFileInfo(toPath).isSymLink())
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

MoveResult resultOf(int err)
{
    if (err == 0)
        return MoveResult::Moved;
    return err == EEXIST || err == ENOTEMPTY ? MoveResult::TargetExists : MoveResult::Failed;
}

}  // namespace

bool IsPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) && name.toUtf8().size() <= 255;
}

int Flush(const QString& path)
{
    FlushFn hook;
    {
        std::lock_guard<std::mutex> lock(g_flushLock);
        hook = g_flush;
    }
    return hook ? hook(path) : platform::FileMove::flushToDisk(path);
}

void setFlushHook(FlushFn fn)
{
    std::lock_guard<std::mutex> lock(g_flushLock);
    g_flush = std::move(fn);
}

MoveResult MoveNoReplace(const QString& from, const QString& to)
{
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
        return MoveResult::TargetExists;
    // The data before the name: a power cut must never leave the final
    // name over an empty or short file.
    if (Flush(from) != 0)
        return MoveResult::Failed;
    const int err = renameNoReplace(from, to);
    if (err == EXDEV)
        return detail::CopyThenRename(from, to);
    if (err != 0)
        return resultOf(err);
    // The name itself, before anyone deletes what the file was made from.
    // When it cannot be made durable the move is taken back.
    if (Flush(folderOf(to)) != 0) {
        renameNoReplace(to, from);
        return MoveResult::Failed;
    }
    return MoveResult::Moved;
}

namespace detail {

int FlushOutcome(int err) { return platform::FileMove::flushOutcome(err); }

MoveResult CopyThenRename(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return MoveResult::Failed;
    const QFileInfo target(to);
    QTemporaryFile out(target.absolutePath() + QStringLiteral("/.QV-incoming-XXXXXX"));
    if (!out.open())
        return MoveResult::Failed;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            return MoveResult::Failed;  // the temporary file goes with `out`
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n)
            return MoveResult::Failed;
    }
    // Synced through the handle that wrote: an error of the write-back shows
    // here, where a later open of the name may no longer see it.
    if (!out.flush() || FlushOutcome(::fsync(out.handle()) == 0 ? 0 : errno) != 0)
        return MoveResult::Failed;
    out.setPermissions(in.permissions());
    const QString temp = out.fileName();
    out.close();
    if (out.error() != QFileDevice::NoError || Flush(temp) != 0)
        return MoveResult::Failed;
    const int err = renameNoReplace(temp, to);
    if (err != 0)
        return resultOf(err);  // `out` removes the temporary name
    out.setAutoRemove(false);
    in.close();
    // The copy's name is durable before the source goes; else the copy
    // goes and the source stays.
    if (Flush(folderOf(to)) != 0) {
        QFile::remove(to);
        return MoveResult::Failed;
    }
    QFile::remove(from);
    return MoveResult::Moved;
}

}  // namespace detail
}  // namespace decode
