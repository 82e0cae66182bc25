/*
 * Answers time requests through a swappable ClockSource: the atomically held source when one is
 * set, otherwise a clock built on the steady and wall clocks.
 */
#include "platform/Clock.h"

#include <atomic>
#include <chrono>

namespace platform {
namespace {

class RealClock final : public ClockSource {
public:
    std::int64_t ticks() override
    {
        using namespace std::chrono;
        // Multiplying before dividing keeps fractions of a second: 1,500,000 microseconds give
        // 90,000,000 / 1,000,000 = 90 ticks.
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count() * 60
            / 1000000;
    }
    QDateTime now() override { return QDateTime::currentDateTime(); }
};

RealClock g_real;
std::atomic<ClockSource*> g_source{nullptr};
ClockSource* source()
{
    ClockSource* s = g_source.load();
    return s ? s : &g_real;
}

}  // namespace

namespace Clock {
std::int64_t ticks() { return source()->ticks(); }
QDateTime now() { return source()->now(); }
void setSource(ClockSource* s) { g_source.store(s); }
}  // namespace Clock

}  // namespace platform
