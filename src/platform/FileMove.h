#pragma once
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace platform::FileMove {

// The path of the item of that name in the folder, or nothing for a name
// that is not a plain name (empty, ".", "..", a "/" or NUL in it), so that
// a stored name never reaches outside the folder.
std::optional<QString> childPath(const QString& folder, const QString& name);

// Moves the file or folder at source into the folder under its own name.
// Never replaces an item already there. Across file systems a file is
// copied to a hidden temporary name in the folder, synced, renamed to its
// name, the folder synced, and only then removed from its old place: a
// failure at any step leaves the source where it was and nothing under the
// final name.
// Returns 0, or the errno value of the step that failed (EEXIST when the
// name is taken, ECANCELED when stop was raised during a copy).
int moveInto(const QString& source, const QString& folder, const std::atomic<bool>* stop = nullptr);

// The first rename of a move, which tells a move within one file system
// (0) from one across file systems (EXDEV). Returns 0 or errno. Replaced
// to stand for other file systems; nullptr restores the real one.
using RenameFn = std::function<int(const QString& from, const QString& to)>;
void setRenameHook(RenameFn fn);

// The flush of the folder that took a copy, before its source is removed.
// Returns 0 or errno. Replaced to stand for a disk that fails or to watch
// the order; nullptr restores the real one.
using FlushFn = std::function<int(const QString& folder)>;
void setFlushHook(FlushFn fn);

// Flushes a file's data, or with `folder` a folder's entries, to the disk:
// 0, or errno. Never replaced by the hook above.
int flushToDisk(const QString& path, bool folder = false);
// What an fsync that ended with `err` (0 or errno) means: 0 when the data
// is as far on the disk as the file system takes it.
int flushOutcome(int err);

}  // namespace platform::FileMove
