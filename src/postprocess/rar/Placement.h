#pragma once
// How an extraction's files get from the staging folder, where unrar wrote
// them, into "Extracted_Files": each by a rename that never replaces a file
// it did not write. A different file already standing under a name is kept
// under a free numbered name; a file whose bytes are the same as the one
// coming in (this archive's own earlier output) is replaced. What cannot be
// moved in stays in the staging folder, and the caller is told so.

#include <QString>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Placement {

namespace fs = std::filesystem;

// A path as the file system spells it, and back.
fs::path fsPath(const QString& path);
QString qPath(const fs::path& path);

// Whether a staged entry, by its path relative to the staging folder, is to
// be moved in at all (after errors only the files unrar reported whole).
using Keep = std::function<bool(const fs::path& relative)>;

// A staged file that meets a regular file of the same size at its place:
// only their bytes tell whether the one there is this archive's own earlier
// output.
struct Twin {
    fs::path relative;
    std::uintmax_t size = 0;
    fs::file_time_type targetTime;  // of the file there, when it was looked at
    bool same = false;              // set by compare()
};

std::vector<Twin> twins(const fs::path& staging, const fs::path& extracted, const Keep& keep);

// Reads both files of each twin and sets `same`. Reads only; made for a
// worker thread. Returns false when `stop` cut it short.
bool compare(const fs::path& staging, const fs::path& extracted, std::vector<Twin>& twins,
             const std::atomic<bool>& stop);

// Moves every kept entry of the staging folder into the extracted folder.
// `twins` holds what compare() found. True when nothing that was to be
// moved in was left behind; every failure is written to the debug log.
bool moveIn(const fs::path& staging, const fs::path& extracted, const Keep& keep, const std::vector<Twin>& twins);

// The name under which a file standing at `target` is kept aside:
// "movie.mkv" -> "movie (1).mkv", the first number under which nothing
// stands beside it, nor in `stagedFolder` (what waits to be moved in there).
// The stem is shortened, at a character's boundary, so that the name fits
// the file system's 255 bytes. Empty when no number is free.
fs::path freeName(const fs::path& target, const fs::path& stagedFolder);

}  // namespace Placement
