#pragma once
// Placing a decoded file under its final name without ever replacing an
// item that already stands there, and without a half-written file ever
// carrying the final name.

#include <QString>

namespace decode {

enum class MoveResult { Moved, TargetExists, Failed };

// Moves the file `from` to the path `to`. On one file system this is one
// rename that refuses to replace; across file systems the data is copied
// into a hidden temporary name beside `to`, synced, and renamed to `to`
// only once complete; the source is removed only after that. On any
// failure the source stays where it was and nothing is left at `to`.
MoveResult MoveNoReplace(const QString& from, const QString& to);

// The name of an item that a folder can hold: not empty, not "." or "..",
// no "/" and no NUL, at most 255 bytes. Names from articles and PAR2 files
// must pass this before they are joined to a folder.
bool IsPlainName(const QString& name);

namespace detail {
// The copying road of MoveNoReplace, reachable for tests on one file system.
MoveResult CopyThenRename(const QString& from, const QString& to);
}  // namespace detail

}  // namespace decode
