#include "platform/HttpClient.h"
#include "platform/NewsSocket.h"
#include "platform/Outside.h"
#include "support/Recorders.h"
#include "support/Wait.h"

#include <QSignalSpy>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using platform::HttpClient;
using platform::NewsSocket;
namespace Outside = platform::Outside;

TEST(Outside, OnlyWrittenLoopbackAddressesAndLocalhostAreLoopback)
{
    const std::pair<const char*, bool> table[] = {
        {"127.0.0.1", true},  {"127.4.5.6", true},      {"::1", true},
        {"localhost", true},  {"LocalHost", true},      {"10.0.0.1", false},
        {"::2", false},       {"www.quorvane64.example", false}, {"localhost.example", false},
        {"127.0.0.1.example", false}, {"", false},
    };
    for (const auto& [host, loopback] : table)
        EXPECT_EQ(Outside::isLoopback(QString::fromLatin1(host)), loopback) << host;
}

// The suite's double stands in for the web: it sends nothing, and a request
// beyond this machine fails the test that made it.
TEST(Outside, TheSuitesWebDoubleFailsARequestBeyondThisMachine)
{
    EXPECT_NONFATAL_FAILURE(HttpClient().get(QStringLiteral("https://www.quorvane64.example/generic_message.txt")),
                            "would leave this machine: https://www.quorvane64.example/generic_message.txt");

    HttpClient client;
    QSignalSpy pages(&client, &HttpClient::PageReceived);
    client.get(QStringLiteral("http://127.0.0.1:9/m.txt"));
    EXPECT_EQ(web().urls.last(), "http://127.0.0.1:9/m.txt");
    EXPECT_TRUE(pages.isEmpty());  // nothing sent, nothing answered yet
    web().answerAll("1\nu\nt");
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0][2].toByteArray(), "1\nu\nt");
}

// Programs started by the suite (and this one without its double) are held to
// loopback: a request beyond it is refused before any name is looked up, and
// noted so that the test fails.
TEST(Outside, AProgramHeldToLoopbackRefusesAndNotesOtherHosts)
{
    ASSERT_TRUE(Outside::loopbackOnly());
    HttpClient::setHandler(nullptr);
    HttpClient client;
    QSignalSpy errors(&client, &HttpClient::Error);
    client.get(QStringLiteral("https://www.quorvane64.example/generic_message.txt?source=t"));
    EXPECT_TRUE(errors.isEmpty());  // reported later, as the network would
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));

    NewsSocket news;
    QSignalSpy newsErrors(&news, &NewsSocket::error);
    news.setAddress(QStringLiteral("news.test.example"));
    news.setPort(119);
    news.connectToServer();
    ASSERT_TRUE(waitUntil([&] { return !newsErrors.isEmpty(); }));
    EXPECT_EQ(newsErrors[0][0].toInt(), NewsSocket::HostNotFound);

    EXPECT_EQ(takeRefusedRequests(),
              QStringList({"https://www.quorvane64.example/generic_message.txt?source=t",
                           "news server news.test.example:119"}));

    // Loopback goes out as ever: nobody listens on the discard port.
    client.get(QStringLiteral("http://127.0.0.1:9/m.txt"));
    ASSERT_TRUE(waitUntil([&] { return errors.size() == 2; }));
    EXPECT_TRUE(takeRefusedRequests().isEmpty());
}

TEST(Outside, AUsersRunIsNotHeld)
{
    const QByteArray held = qgetenv("QUORVANE_LOOPBACK_ONLY");
    qunsetenv("QUORVANE_LOOPBACK_ONLY");
    EXPECT_FALSE(Outside::loopbackOnly());
    EXPECT_TRUE(Outside::mayReach(QStringLiteral("news.test.example"), QStringLiteral("news")));
    qputenv("QUORVANE_LOOPBACK_ONLY", held);
    EXPECT_FALSE(Outside::mayReach(QStringLiteral("news.test.example"), QStringLiteral("news")));
    EXPECT_EQ(takeRefusedRequests(), QStringList{"news"});
}
