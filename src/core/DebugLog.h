#pragma once
#include <QString>

#include <mutex>

namespace Code {

// Serialises whole entries between threads.
inline std::mutex DebugLock;

// Starts the log afresh (empties "Quorvane-Debug.txt").
void StartDebugMode() noexcept;
// Appends one entry while logging is on and the log has been started. A
// log that cannot be written loses the entry; the caller never notices.
void WriteDebug(const QString& place, const QString& text) noexcept;
// The entry as written, without the stream's own line end.
QString DebugEntry(int hour, int minute, int second, const QString& place, const QString& text);

}  // namespace Code
