#pragma once
#include <QDateTime>
#include <cstdint>

namespace platform {

// Time as the program sees it: a steady tick count (60 a second) and the
// wall clock. Tests replace the source instead of sleeping.
class ClockSource {
public:
    virtual ~ClockSource() = default;
    virtual std::int64_t ticks() = 0;
    virtual QDateTime now() = 0;
};

namespace Clock {
std::int64_t ticks();
QDateTime now();
void setSource(ClockSource* source);  // nullptr restores the real clock
}

}  // namespace platform
