// The figures of a download run and the Stats window.
#include "download/DownloadFixture.h"

#include "download/window/Figures.h"
#include "download/window/Stats.h"

namespace {

// Installs FakeClock as the platform clock, so the tests move time by hand. From the numbers
// below, 60 ticks make one second.
class RunFigures : public DownloadTest {
protected:
    void SetUp() override
    {
        DownloadTest::SetUp();
        platform::Clock::setSource(&clock);
    }
    void TearDown() override
    {
        // Deletes a Stats window left open, so the next test's Stats::instance() builds a new one.
        if (Stats::isOpen())
            delete Stats::existing();
        DownloadTest::TearDown();
    }
    // A run started now, with parts left, as Start leaves the figures.
    Downloader* started()
    {
        Downloader* d = downloader();
        d->OverAllStart = clock.ticks();
        // Parts must be left: with PartsLeft at 0, UpdateTime stops changing the speed label.
        d->PartsLeft = 10;
        return d;
    }
    FakeClock clock;
};

}  // namespace

TEST(Figures, NumbersAreRoundedAndGroupedAndDurationsKeepTheirHours)
{
    // Whole rounds half up and groups thousands with commas, so 999.5 gives "1,000" and 1234.6
    // gives "1,235".
    const std::pair<double, const char*> whole[] = {
        {0, "0"}, {1.2, "1"}, {1234.6, "1,235"}, {999.5, "1,000"}, {5500, "5,500"}, {1234567, "1,234,567"}};
    for (const auto& [v, text] : whole)
        EXPECT_EQ(Figures::Whole(v), text) << v;
    EXPECT_EQ(Figures::TwoDecimals(0.5), "0.50");
    EXPECT_EQ(Figures::TwoDecimals(0.004), "0.00");
    const std::pair<qint64, const char*> durations[] = {
        {0, "00:00:00"}, {5, "00:00:05"}, {3725, "01:02:05"}, {976, "00:16:16"}, {360000, "100:00:00"}, {-3, "00:00:00"}};
    for (const auto& [s, text] : durations)
        EXPECT_EQ(Figures::Duration(s), text) << s;
}

TEST_F(RunFigures, TheCombinedSpeedCountsWhatWasReadAndWhatWaits)
{
    Downloader* d = started();
    d->SessionBytes = 1280000;
    clock.advance(10);
    d->tTime_Action();
    // The speed is bytes times 8 over seconds over 1024: 1,280,000 × 8 / 10 / 1024 = 1000.
    EXPECT_EQ(d->Throughput, 1000);
    EXPECT_EQ(d->stOverAllSpeed->text(), "1,000");
    // With fewer than fifteen samples there is no recent speed, so the time left waits.
    EXPECT_EQ(d->stTimeLeft->text(), "Thinking...");
    EXPECT_FALSE(Stats::isOpen());  // the clock never brings the Stats window up
}

TEST_F(RunFigures, TheRecentSpeedNeedsFifteenSamplesAndThePeakOnlyRises)
{
    Code::StatsOpen = true;
    Stats* s = Stats::instance();
    Downloader* d = started();
    d->BytesLeft = 1e9;
    // 14,336,000 bytes over the 840 ticks between the oldest and newest sample.
    for (int call = 1; call <= 16; ++call) {
        clock.advance(1);
        // The first two calls read 0 bytes, then growth is linear up to 14,336,000 at call 16.
        d->SessionBytes = call <= 2 ? 0 : 14336000.0 * (call - 2) / 14;
        d->UpdateTime();
        if (call <= 15) {
            EXPECT_EQ(d->RecentThroughput, 0) << call;
            EXPECT_EQ(d->stTimeLeft->text(), "Thinking...") << call;
        }
    }
    // 14,336,000 bytes over 840 ticks (14 s) gives 14,336,000 × 8 / 14 / 1024 = 8000. With 1e9
    // bytes left, 1e9 × 8 / 1024 / 8000 ≈ 976 s, which shows as "00:16:16".
    EXPECT_EQ(d->RecentThroughput, 8000);
    EXPECT_EQ(d->OverAllPeak, 8000);
    EXPECT_EQ(d->stTimeLeft->text(), "00:16:16");
    EXPECT_EQ(s->stTimeLeft->text(), "00:16:16");
    EXPECT_EQ(s->stRecentSpeed->text(), "8,000");
    EXPECT_EQ(s->stOverAllPeak->text(), "8,000");
    // Sixteen one-second steps since OverAllStart.
    EXPECT_EQ(s->stElapsedTime->text(), "00:00:16");

    // No growth over a whole window: the figures stay as they were.
    d->aRecentTicks.assign(15, 0);
    d->aRecentBytes.assign(15, 5e6);
    for (int k = 0; k < 15; ++k)
        d->aRecentTicks[k] = clock.ticks() - 60 * (15 - k);
    d->TotalBytes = 5e6;
    d->UpdateRecentSpeed();
    EXPECT_EQ(d->RecentThroughput, 8000);
    EXPECT_EQ(d->aRecentTicks.size(), 15u);

    // A slower window lowers the recent speed but not the peak.
    for (int call = 0; call < 15; ++call) {
        clock.advance(1);
        d->SessionBytes += 100000;
        d->UpdateTime();
    }
    // 100,000 bytes a second is about 781 by the speed formula, well under 8000.
    EXPECT_LT(d->RecentThroughput, 8000);
    EXPECT_EQ(d->OverAllPeak, 8000);
    EXPECT_EQ(s->stOverAllPeak->text(), "8,000");

    // What is left decides the time left.
    const std::pair<double, const char*> left[] = {{-5, "Thinking..."}, {0, "00:00:00"}};
    for (const auto& [bytes, text] : left) {
        d->BytesLeft = bytes;
        clock.advance(1);
        d->SessionBytes += 100000;
        d->UpdateTime();
        EXPECT_EQ(d->stTimeLeft->text(), text) << bytes;
    }

    // Nothing left in the queue: only the elapsed time moves on.
    d->PartsLeft = 0;
    const QString speed = d->stOverAllSpeed->text();
    clock.advance(3600);
    // Ten times the bytes would change the combined speed if it were still recomputed.
    d->SessionBytes *= 10;
    d->UpdateTime();
    EXPECT_EQ(d->stOverAllSpeed->text(), speed);
    EXPECT_TRUE(s->stElapsedTime->text().startsWith("01:"));
}

TEST_F(RunFigures, AConnectionsSpeedAndBarComeFromWhatWaitsInItsSocket)
{
    NntpServer server;
    // 2048 bytes plus CRLF: the 2050 bytes waited for below.
    server.greeting = QByteArray(2048, 'x') + "\r\n";  // a long greeting to measure
    ASSERT_TRUE(server.start());
    addServer("A", 1, server);
    Downloader* d = downloader();
    Code::StopFlag = false;
    d->configureSocket(0);
    d->aServers[0]->State = "Created";  // the greeting stays in the socket
    d->News[0]->connectToServer();
    ASSERT_TRUE(waitUntil([&] { return d->News[0]->bytesAvailable() == 2050; }));

    d->aStartTicks[0] = clock.ticks();
    // Zero elapsed ticks must give a speed of 0 rather than a division by zero.
    d->UpdateStats(0);  // no time has passed: no speed, no failure
    EXPECT_EQ(d->stSpeed[0]->text(), "0");

    clock.advance(2);
    d->aParts[0] = makePart("p", 1, "p.bin", {}, 4100);
    d->UpdateStats(0);
    EXPECT_EQ(d->stSpeed[0]->text(), "8");  // 8 x 2050 / 2 / 1024
    // 2050 bytes waiting against a 4100-byte part gives 50.
    EXPECT_EQ(d->Bar[0]->value(), 50);
    d->aParts[0]->Bytes = 1000;  // more waiting than the part's size
    d->UpdateStats(0);
    // The bar is capped at 100 when more bytes wait than the part holds, and a zero-byte part
    // gives 100 as well.
    EXPECT_EQ(d->Bar[0]->value(), 100);
    d->aParts[0]->Bytes = 0;
    d->UpdateStats(0);
    EXPECT_EQ(d->Bar[0]->value(), 100);
}

TEST_F(RunFigures, TheStatsWindowOpensWithTheRunsFiguresWhereItWasLeft)
{
    // A top of 0 and a left of -1 are not used as they stand: the window opens at top 100 and left
    // 20. A left of 0 is kept later.
    conn.exec("Update Settings Set StatsTop=0, StatsLeft=-1");
    ASSERT_FALSE(Downloader::isOpen());
    Stats* s = Stats::instance();
    EXPECT_TRUE(Downloader::isOpen());  // brought up with it
    EXPECT_TRUE(Code::StatsOpen);
    EXPECT_EQ(s->windowTitle(), "Stats");
    EXPECT_EQ(s->geometry().top(), 100);
    EXPECT_EQ(s->geometry().left(), 20);
    EXPECT_EQ(s->stOverAllSpeed->text(), "0");
    EXPECT_EQ(s->stTimeLeft->text(), "00:00:00");
    EXPECT_EQ(s->StaticText2->x(), s->StaticText1->x() + 2);
    EXPECT_EQ(s->StaticText4->x(), s->StaticText1->x() + 2);
    EXPECT_EQ(s->stOverAllPeak->toolTip(), "Peak combined speed of all connections.");
    delete s;
    EXPECT_FALSE(Code::StatsOpen);

    Downloader* d = downloader();
    d->Throughput = 1234;
    d->OverAllPeak = 2000;
    d->RecentThroughput = 999;
    d->OverAllMB = 12.6;
    // 5,767,168,000 / 1,048,576 = 5500 MB; 12.6 MB shows rounded as "13".
    d->ExpectedBytes = 5767168000.0;
    d->CompletedBytes = 3.0 * 1024 * 1024;
    conn.exec("Update Settings Set StatsTop=120, StatsLeft=0");
    s = Stats::instance();
    EXPECT_EQ(s->geometry().top(), 120);
    EXPECT_EQ(s->geometry().left(), 0);
    EXPECT_EQ((QStringList{s->stOverAllSpeed->text(), s->stOverAllPeak->text(), s->stRecentSpeed->text(),
                           s->stOverAllMB->text(), s->stExpectedMB->text(), s->stCompletedMB->text()}),
              (QStringList{"1,234", "2,000", "999", "13", "5,500", "3"}));

    // A save while it is open shows the megabytes at once.
    d->OverAllMB = 20.2;
    d->CompletedBytes = 7.0 * 1024 * 1024;
    d->ShowSavedFigures();
    EXPECT_EQ(s->stOverAllMB->text(), "20");
    EXPECT_EQ(s->stCompletedMB->text(), "7");

    // Closing stores its position, but not from the top edge.
    s->setGeometry(35, 120, s->width(), s->height());
    s->close();
    EXPECT_FALSE(Code::StatsOpen);
    db::Row row = conn.first("Select StatsTop, StatsLeft from Settings");
    EXPECT_EQ(row.integer("StatsTop"), 120);
    EXPECT_EQ(row.integer("StatsLeft"), 35);
    delete Stats::existing();
    s = Stats::instance();
    s->setGeometry(50, 0, s->width(), s->height());
    s->close();
    // A window closed at top 0 does not store its top, so the earlier 120 stays.
    EXPECT_EQ(conn.first("Select StatsTop from Settings").integer("StatsTop"), 120);
}

TEST_F(RunFigures, StartShowsZeroSpeedsAndTheQueuesTotals)
{
    // Two segments of 3 MiB each give the expected "6".
    addFile(addNzb("n.nzb"), "big.bin", segments(2, "b", 3 * 1024 * 1024));
    Downloader* d = downloader();
    queue();
    // Stale text in both windows shows that Start resets the labels itself.
    d->stOverAllSpeed->setText("77");
    Code::StatsOpen = true;
    Stats* s = Stats::instance();
    s->stOverAllPeak->setText("5");
    d->pbStart_Action();
    EXPECT_EQ(d->stOverAllSpeed->text(), "0");
    EXPECT_EQ(s->stOverAllPeak->text(), "0");
    EXPECT_EQ(s->stOverAllMB->text(), "0");
    EXPECT_EQ(s->stExpectedMB->text(), "6");
    EXPECT_EQ(s->stCompletedMB->text(), "0");
}
