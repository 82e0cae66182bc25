#pragma once
// Placing a decoded file under its final name without ever replacing an
// item that already stands there, and without a half-written file ever
// carrying the final name, even after a power cut.

#include <QString>

#include <functional>

namespace decode {

enum class MoveResult { Moved, TargetExists, Failed };

// Moves the file `from` to the path `to`. On one file system this is one
// rename that refuses to replace; across file systems the data is copied
// into a hidden temporary name beside `to`, synced, and renamed to `to`
// only once complete; the source is removed only after that. Moved means
// durable: the file's data is flushed to disk before it takes the name,
// and the folder's entry after, so that a caller may then delete what the
// file was made from. On any failure (a flush included) the source stays
// where it was and nothing is left at `to`.
MoveResult MoveNoReplace(const QString& from, const QString& to);

// Flushes a file's data, or a folder's entries, to the disk: 0, or the
// errno of the failure. A file system that offers no flush counts as
// flushed, since nothing more can be done there.
using FlushFn = std::function<int(const QString& path)>;
int Flush(const QString& path);
// Replaced to stand for a disk that fails or to watch the order of the
// flushes; nullptr restores the real one.
void setFlushHook(FlushFn fn);

// The name of an item that a folder can hold: not empty, not "." or "..",
// no "/" and no NUL, at most 255 bytes. Names from articles and PAR2 files
// must pass this before they are joined to a folder.
bool IsPlainName(const QString& name);

namespace detail {
// What an fsync that ended with `err` (0 or errno) means for Flush: 0 when
// the data is as far on the disk as the file system takes it.
int FlushOutcome(int err);
// The copying road of MoveNoReplace, reachable for tests on one file system.
MoveResult CopyThenRename(const QString& from, const QString& to);
}  // namespace detail

}  // namespace decode
