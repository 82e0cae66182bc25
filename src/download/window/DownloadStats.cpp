// The figures of a download run: combined, recent and peak speed, time
// left, and each connection's speed and progress.

#include "download/window/Downloader.h"

#include "core/Code.h"
#include "download/window/Figures.h"
#include "download/window/Stats.h"
#include "platform/Clock.h"
#include "platform/Guard.h"
#include "platform/NewsSocket.h"

#include <QLabel>
#include <QProgressBar>

namespace {

// Length of the sliding window behind the recent speed: the oldest and newest of these many
// (ticks, bytes) samples are compared.
constexpr size_t kSamples = 15;

// Repainting right after setting the text redraws the label at once, rather than when the event
// loop next paints.
void showIn(QLabel* label, const QString& text)
{
    label->setText(text);
    label->repaint();
}

}  // namespace

void Downloader::tTime_Action()
{
    platform::guard(QStringLiteral("Downloader.tTime.Action"), [&] { UpdateTime(); });
}

void Downloader::UpdateTime()
{
    platform::guard(QStringLiteral("Downloader.UpdateTime"), [&] {
        if (News.empty())
            return;
        // Ticks since the run started are divided by 60 into the seconds that Figures::Duration is
        // given; before the first whole second nothing is shown.
        const qint64 elapsed = (platform::Clock::ticks() - OverAllStart) / 60;
        if (elapsed > 0)
            if (Stats* s = Stats::openWindow())
                showIn(s->stElapsedTime, Figures::Duration(elapsed));
        // With no parts left, speed and time left keep their last shown values.
        if (PartsLeft < 1)
            return;
        // The combined count is the session's bytes plus whatever each socket holds that has not
        // yet been added to the session.
        TotalBytes = SessionBytes;
        for (int i = 0; i <= iServers; ++i)
            TotalBytes += static_cast<double>(News[i]->bytesAvailable());
        const double seconds = static_cast<double>(platform::Clock::ticks() - OverAllStart) / 60;
        // Bytes per second times 8, over 1024, gives kilobits per second: 1,280,000 bytes in 10
        // seconds gives 8 × 1,280,000 / 10 / 1024 = 1000.
        Throughput = seconds > 0 ? static_cast<qint64>(8 * TotalBytes / seconds / 1024) : 0;
        stOverAllSpeed->setText(Figures::Whole(static_cast<double>(Throughput)));
        if (Stats* s = Stats::openWindow())
            s->stOverAllSpeed->setText(Figures::Whole(static_cast<double>(Throughput)));
        // Runs after TotalBytes is set above, so the sample it stores is this tick's total.
        UpdateRecentSpeed();

        const QString thinking = QStringLiteral("Thinking...");
        // RecentThroughput stays 0 until the sample window is full and has shown growth.
        if (RecentThroughput == 0) {
            stTimeLeft->setText(thinking);
            if (Stats* s = Stats::openWindow())
                s->stTimeLeft->setText(thinking);
            return;
        }
        // The recent speed is turned back into bytes per second: 1000 kbps is 128,000 bytes a
        // second, so 12,800,000 bytes left gives 100 seconds.
        const double rate = static_cast<double>(RecentThroughput) * 1024 / 8;
        const double left = BytesLeft / rate;
        if (left < 0) {
            stTimeLeft->setText(thinking);
            if (Stats* s = Stats::openWindow())
                s->stTimeLeft->setText(thinking);
            return;
        }
        const QString text = Figures::Duration(static_cast<qint64>(left));
        if (Stats* s = Stats::openWindow())
            s->stTimeLeft->setText(text);
        stTimeLeft->setText(text);
    });
}

void Downloader::UpdateRecentSpeed()
{
    platform::guard(QStringLiteral("Downloader.UpdateRecentSpeed"), [&] {
        const qint64 now = platform::Clock::ticks();
        // While filling, samples are only stored; the recent speed is first worked out on the call
        // that finds the window already full.
        if (aRecentTicks.size() < kSamples) {
            aRecentTicks.push_back(now);
            aRecentBytes.push_back(TotalBytes);
            return;
        }
        // Dropping the oldest sample before adding the newest keeps the window at kSamples.
        aRecentTicks.erase(aRecentTicks.begin());
        aRecentBytes.erase(aRecentBytes.begin());
        aRecentTicks.push_back(now);
        aRecentBytes.push_back(TotalBytes);
        const qint64 span = (aRecentTicks.back() - aRecentTicks.front()) / 60;
        const double growth = aRecentBytes.back() - aRecentBytes.front();
        // Under a second of span, or no growth, leaves the last recent speed and peak as they
        // were, so a stall does not show as zero here.
        if (span < 1 || growth <= 0)
            return;
        RecentThroughput = static_cast<qint64>(8 * growth / static_cast<double>(span) / 1024);
        if (Stats* s = Stats::openWindow())
            s->stRecentSpeed->setText(Figures::Whole(static_cast<double>(RecentThroughput)));
        // The peak only ever rises during a run.
        if (OverAllPeak < RecentThroughput) {
            OverAllPeak = RecentThroughput;
            if (Stats* s = Stats::openWindow())
                s->stOverAllPeak->setText(Figures::Whole(static_cast<double>(OverAllPeak)));
        }
    });
}

void Downloader::UpdateStats(int i)
{
    platform::guard(QStringLiteral("Downloader.UpdateStats"), [&] {
        // Bytes waiting in the socket since the request are taken as this connection's progress on
        // its article.
        const double waiting = static_cast<double>(News.at(i)->bytesAvailable());
        const double elapsed = static_cast<double>(platform::Clock::ticks() - aStartTicks.at(i)) / 60;
        // No tick yet since the request: no speed to tell.
        const double speed = elapsed > 0 ? 8 * waiting / elapsed / 1024 : 0;
        showIn(stSpeed[i], Figures::Whole(speed));
        // Without a part, or with a part of unknown size, the bar is left alone, which also keeps
        // the division below from dividing by zero.
        if (!holdsPart(i) || aParts[i]->Bytes <= 0)
            return;
        // A reply larger than the part's stated size is shown as 100: 600 bytes of a 500-byte part
        // gives 120, drawn as 100.
        const double percent = waiting / aParts[i]->Bytes * 100;
        Bar[i]->setValue(percent >= 100 ? 100 : static_cast<int>(percent));
    });
}

void Downloader::ShowSavedFigures()
{
    if (Stats* s = Stats::openWindow()) {
        showIn(s->stOverAllMB, Figures::Whole(OverAllMB));
        // Bytes are divided down to megabytes for display.
        showIn(s->stCompletedMB, Figures::Whole(CompletedBytes / 1024 / 1024));
    }
}

void Downloader::ShowStartFigures()
{
    const QString zero = QStringLiteral("0");
    // The Stats window's fields are set only when that window is open; the window's own speed
    // label is set either way.
    Stats* s = Stats::openWindow();
    if (s) {
        s->stOverAllSpeed->setText(zero);
        s->stRecentSpeed->setText(zero);
    }
    stOverAllSpeed->setText(zero);
    if (s) {
        s->stOverAllPeak->setText(zero);
        s->stOverAllMB->setText(zero);
        s->stExpectedMB->setText(Figures::Whole(ExpectedBytes / 1024 / 1024));
        s->stCompletedMB->setText(Figures::Whole(CompletedBytes / 1024 / 1024));
    }
}
