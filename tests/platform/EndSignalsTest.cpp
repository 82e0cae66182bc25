#include "platform/EndSignals.h"

#include "support/Wait.h"

#include <gtest/gtest.h>

#include <csignal>

TEST(EndSignals, EachSignalThatAsksTheProgramToEndArrivesOnTheEventLoop)
{
    QList<int> received;
    QObject::connect(platform::EndSignals::install(), &platform::EndSignals::endRequested,
                     [&](int s) { received << s; });
    EXPECT_EQ(platform::EndSignals::install(), platform::EndSignals::install());
    // Without the handler the first of these would end the test process.
    for (int s : {SIGTERM, SIGHUP, SIGINT})
        ASSERT_EQ(::raise(s), 0);
    EXPECT_TRUE(received.isEmpty());  // nothing runs inside the handler
    EXPECT_TRUE(waitUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received, (QList<int>{SIGTERM, SIGHUP, SIGINT}));
}
