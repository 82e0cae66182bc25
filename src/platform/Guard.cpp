#include "platform/Guard.h"

#include "core/DebugLog.h"

namespace platform {

void logUnknownError(const QString& place)
{
    try {
        Code::WriteDebug(place, QStringLiteral("Unknown error."));
    } catch (...) {
        // The log itself failed; the handler's caller must not be disturbed.
    }
}

}  // namespace platform
