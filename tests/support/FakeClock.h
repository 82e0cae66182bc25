/*
 * A clock that counts sixty ticks per second and moves only through advance. now() adds the ticks'
 * milliseconds to a start time, and setNow moves that start, leaving the ticks alone.
 */
#pragma once
#include "platform/Clock.h"

#include <QDateTime>

// Time that moves only when told to.
class FakeClock : public platform::ClockSource {
public:
    std::int64_t ticks() override { return ticks_; }
    QDateTime now() override { return start_.addMSecs(ticks_ * 1000 / 60); }
    // For example, advance(0.5) adds 30 ticks, so now() moves on by 500 ms.
    void advance(double seconds) { ticks_ += static_cast<std::int64_t>(seconds * 60); }
    void setNow(const QDateTime& t) { start_ = t.addMSecs(-ticks_ * 1000 / 60); }

private:
    QDateTime start_ = QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0));
    std::int64_t ticks_ = 600000;
};
