#pragma once
#include <QString>

namespace platform {

// Requests that leave this machine: the maker's message, news servers.
// A run held to loopback (the test suite sets QUORVANE_LOOPBACK_ONLY to the
// path of a file) sends nothing beyond this machine, not even a name lookup:
// each refused address is noted in that file. A user's run never sets it.
namespace Outside {

// A host written as a loopback address (127.0.0.0/8, ::1) or "localhost".
bool isLoopback(const QString& host);

// True while the run is held to loopback.
bool loopbackOnly();

// Whether a request to host may be sent. Refused only in a run held to
// loopback, for any other host; `what` is noted in the file then.
bool mayReach(const QString& host, const QString& what);

// Where a run held to loopback fetches the maker's message: nothing answers.
inline constexpr char kLoopbackSite[] = "http://127.0.0.1:9";

}  // namespace Outside

}  // namespace platform
