#pragma once
#include <QString>
#include <utility>

namespace platform {

void logUnknownError(const QString& place);

// Runs a handler so that no exception crosses the event loop: anything
// thrown is written to the debug log as the place and "Unknown error.".
template <typename Fn>
void guard(const QString& place, Fn&& fn)
{
    try {
        std::forward<Fn>(fn)();
    } catch (...) {
        logUnknownError(place);
    }
}

}  // namespace platform
