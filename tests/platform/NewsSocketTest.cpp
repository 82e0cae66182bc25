/*
 * Drives NewsSocket against the loopback NntpServer. Received bytes must gather unchanged in one
 * buffer, read by lookahead and emptied only by readAll, and each arrival must raise
 * dataAvailable. Failures must come later, on the error signal, with the codes codeFor gives.
 * Probe records the buffer at every data event and every error code, and aim sets address, port
 * and security before connecting. TearDown empties the trusted certificate list so a trusted
 * authority never carries over into another test.
 */
#include "platform/NewsSocket.h"

#include "support/NntpServer.h"
#include "support/Wait.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using platform::NewsSocket;

namespace {

// Counts the socket's events and keeps the look-ahead seen at each data event.
struct Probe {
    // There is one entry per dataAvailable, so the size of seen counts arrivals rather than bytes.
    explicit Probe(NewsSocket& s)
    {
        QObject::connect(&s, &NewsSocket::dataAvailable, [this, &s] { seen << s.lookahead(); });
        QObject::connect(&s, &NewsSocket::error, [this](int code) { errors << code; });
    }
    QList<QByteArray> seen;
    QList<int> errors;
};

void aim(NewsSocket& s, quint16 port, bool secure = false, const QString& host = QStringLiteral("127.0.0.1"))
{
    s.setAddress(host);
    s.setPort(port);
    s.setSecure(secure);
    s.setConnectionType(secure ? 1 : NewsSocket::Plain);
    s.connectToServer();
}

// Port 0 lets the system pick a free port; closing the listener leaves a port on which a
// connection is refused.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

class NewsSocketTest : public ::testing::Test {
protected:
    void TearDown() override { NewsSocket::setTrustedCertificates({}); }
};

}  // namespace

TEST_F(NewsSocketTest, DataGathersInTheBufferUntilReadAll)
{
    NntpServer server;
    ASSERT_TRUE(server.start());
    NewsSocket s;
    Probe p(s);
    aim(s, server.port());
    ASSERT_TRUE(waitUntil([&] { return !p.seen.isEmpty(); }));
    EXPECT_TRUE(s.isConnected());
    EXPECT_EQ(s.lookahead(), server.greeting);

    // Nothing is taken by looking: the next reply is appended to the greeting.
    ASSERT_TRUE(s.write("MODE READER\r\n"));
    // The reply is complete once the buffer ends in CRLF and is longer than the greeting alone.
    ASSERT_TRUE(waitUntil([&] { return s.lookahead().endsWith("\r\n") && s.lookahead().size() > server.greeting.size(); }));
    EXPECT_EQ(s.lookahead(), server.greeting + "200 Reader mode, posting prohibited\r\n");
    EXPECT_EQ(s.bytesAvailable(), s.lookahead().size());

    const QByteArray all = s.readAll();
    EXPECT_TRUE(all.startsWith(server.greeting));
    EXPECT_EQ(s.bytesAvailable(), 0);
    EXPECT_TRUE(s.lookahead().isEmpty());
    EXPECT_TRUE(p.errors.isEmpty());
    EXPECT_EQ(server.commands, QList<QByteArray>{"MODE READER"});
}

TEST_F(NewsSocketTest, SplitRepliesRaiseOneEventPerArrivalAndKeepEveryByte)
{
    NntpServer server;
    // Seven-byte pieces sent 15 ms apart split the article reply over many arrivals, hence more
    // than three data events.
    server.chunkSize = 7;
    server.chunkDelayMs = 15;
    const QByteArray body = "=ybegin line=128 size=3 name=a.bin\r\n..dotted\r\n=yend size=3\r\n";
    server.addArticle("a1@test", body);
    ASSERT_TRUE(server.start());
    NewsSocket s;
    Probe p(s);
    aim(s, server.port());
    ASSERT_TRUE(waitUntil([&] { return s.lookahead() == server.greeting; }));
    // Emptied so that the buffer holds only the article reply checked below.
    s.readAll();
    s.write("ARTICLE <a1@test>\r\n");
    ASSERT_TRUE(waitUntil([&] { return s.lookahead().endsWith("\r\n.\r\n"); }));
    EXPECT_GT(p.seen.size(), 3);
    EXPECT_TRUE(s.lookahead().startsWith("220 0 <a1@test> article\r\n"));
    // The server stuffs the leading dot; the socket passes bytes unchanged.
    EXPECT_TRUE(s.lookahead().contains("\r\n...dotted\r\n"));
}

TEST_F(NewsSocketTest, ALostConnectionIs102AndKeepsWhatArrived)
{
    NntpServer server;
    server.addArticle("a1@test", QByteArray(2000, 'x'));
    server.dropOn = "ARTICLE";
    // The server sends 300 bytes of the article reply and then drops the connection, so exactly
    // those 300 bytes stay readable after the error.
    server.cutAfter = 300;
    ASSERT_TRUE(server.start());
    NewsSocket s;
    Probe p(s);
    aim(s, server.port());
    ASSERT_TRUE(waitUntil([&] { return !p.seen.isEmpty(); }));
    s.readAll();
    s.write("ARTICLE <a1@test>\r\n");
    ASSERT_TRUE(waitUntil([&] { return !p.errors.isEmpty(); }));
    EXPECT_EQ(p.errors, QList<int>{NewsSocket::LostConnection});
    EXPECT_EQ(s.lastErrorCode(), 102);
    EXPECT_FALSE(s.isConnected());
    EXPECT_EQ(s.bytesAvailable(), 300);
    EXPECT_FALSE(s.write("HELP\r\n"));

    // A new connection starts with an empty buffer and no error.
    server.dropOn.clear();
    aim(s, server.port());
    // Checked right after the connect call, before any event runs: starting a connection clears
    // the buffer and the last error by itself.
    EXPECT_EQ(s.bytesAvailable(), 0);
    EXPECT_EQ(s.lastErrorCode(), NewsSocket::NoError);
    ASSERT_TRUE(waitUntil([&] { return s.lookahead() == server.greeting; }));
}

TEST_F(NewsSocketTest, FailuresToConnectAreReportedWithTheirCodes)
{
    struct Case {
        const char* what;
        qint64 port;
        int code;
    };
    // The port field is qint64, so a value above 65535, here 65655, reaches setPort and must be
    // reported as InvalidPort, like 0.
    const Case cases[] = {
        {"nobody listens", closedPort(), NewsSocket::ConnectionRefused},
        {"port 0", 0, NewsSocket::InvalidPort},
        {"port above 65535", 65536 + 119, NewsSocket::InvalidPort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewsSocket s;
        Probe p(s);
        // aim first connects with port 0; the case's port then replaces it and the connection is
        // started again. The 20 ms that follow let any further report arrive before exactly one
        // code is expected.
        aim(s, 0);
        s.setPort(c.port);
        s.connectToServer();
        EXPECT_TRUE(p.errors.isEmpty());  // reported from the event loop, never inside the call
        ASSERT_TRUE(waitUntil([&] { return !p.errors.isEmpty(); }));
        runEventsFor(20);
        EXPECT_EQ(p.errors, QList<int>{c.code});
        EXPECT_FALSE(s.isConnected());
        EXPECT_FALSE(s.write("HELP\r\n"));
    }
}

TEST_F(NewsSocketTest, CloseEndsTheConnectionAndKeepsTheBuffer)
{
    NntpServer server;
    ASSERT_TRUE(server.start());
    NewsSocket s;
    Probe p(s);
    aim(s, server.port());
    ASSERT_TRUE(waitUntil([&] { return !p.seen.isEmpty(); }));
    // close keeps the greeting in the buffer. Waiting until the server counts no connections shows
    // the close reached the server, and still no error is raised.
    s.close();
    EXPECT_FALSE(s.isConnected());
    EXPECT_EQ(s.lookahead(), server.greeting);
    ASSERT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
    runEventsFor(30);
    EXPECT_TRUE(p.errors.isEmpty());  // our own close is no error
}

TEST_F(NewsSocketTest, QtErrorsMapOntoOurCodes)
{
    // A remote close and a network error both count as a lost connection, 102; proxy refusals and
    // unknown errors fall into OtherError.
    const std::pair<QAbstractSocket::SocketError, int> table[] = {
        {QAbstractSocket::RemoteHostClosedError, 102},
        {QAbstractSocket::NetworkError, 102},
        {QAbstractSocket::ConnectionRefusedError, NewsSocket::ConnectionRefused},
        {QAbstractSocket::HostNotFoundError, NewsSocket::HostNotFound},
        {QAbstractSocket::SocketTimeoutError, NewsSocket::TimedOut},
        {QAbstractSocket::SslHandshakeFailedError, NewsSocket::TlsFailed},
        {QAbstractSocket::ProxyConnectionRefusedError, NewsSocket::OtherError},
        {QAbstractSocket::UnknownSocketError, NewsSocket::OtherError},
    };
    for (const auto& [qt, code] : table)
        EXPECT_EQ(NewsSocket::codeFor(qt), code) << qt;
}

TEST_F(NewsSocketTest, TlsWithATrustedAuthorityCarriesTheExchange)
{
    const TestCertificates& certs = TestCertificates::get();
    ASSERT_TRUE(certs.ok()) << certs.error.toStdString();
    NewsSocket::setTrustedCertificates({certs.ca});
    NntpServer server;
    server.addArticle("t1@test", "secret body\r\n");
    ASSERT_TRUE(server.start(true));
    // The same trusted authority must carry the exchange whether the host is given as an address
    // or as a name.
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
        SCOPED_TRACE(host.toStdString());
        NewsSocket s;
        Probe p(s);
        aim(s, server.port(), true, host);
        EXPECT_TRUE(s.write("BODY <t1@test>\r\n"));  // waits for the handshake
        ASSERT_TRUE(waitUntil([&] { return s.lookahead().endsWith(".\r\n"); }));
        EXPECT_TRUE(s.isConnected());
        EXPECT_EQ(s.lookahead(), server.greeting + "222 0 <t1@test> body\r\nsecret body\r\n.\r\n");
        EXPECT_TRUE(p.errors.isEmpty());
    }
}

TEST_F(NewsSocketTest, TlsRefusesAServerItCannotVerify)
{
    // No authority is trusted here, so the server's certificate cannot be verified: TlsFailed
    // comes first and no data event follows.
    const TestCertificates& certs = TestCertificates::get();
    ASSERT_TRUE(certs.ok()) << certs.error.toStdString();
    NntpServer server;
    ASSERT_TRUE(server.start(true));
    NewsSocket s;
    Probe p(s);
    aim(s, server.port(), true);
    ASSERT_TRUE(waitUntil([&] { return !p.errors.isEmpty(); }));
    EXPECT_EQ(p.errors.first(), NewsSocket::TlsFailed);
    runEventsFor(50);
    EXPECT_TRUE(p.seen.isEmpty());
    EXPECT_FALSE(s.isConnected());

}

TEST_F(NewsSocketTest, TheLoopbackServerAnswersADownloadsCommands)
{
    NntpServer server;
    server.user = "me";
    server.password = "pw";
    server.refusedGroups = {"alt.refused"};
    server.addArticle("<p1@test>", "=ybegin part=1\r\n.starts with a dot\r\n=yend\r\n");
    ASSERT_TRUE(server.start());
    NewsSocket s;
    Probe p(s);
    aim(s, server.port());
    ASSERT_TRUE(waitUntil([&] { return s.lookahead() == server.greeting; }));
    // Commands sent before a successful AUTHINFO pair get 480, and a wrong password gets 481.
    // After login, a refused group gives 411 and a missing article 430. The article comes back
    // with its headers and its leading dot doubled.
    const std::pair<QByteArray, QByteArray> exchange[] = {
        {"GROUP alt.test", "480 Authentication required\r\n"},
        {"AUTHINFO USER me", "381 Password required\r\n"},
        {"AUTHINFO PASS wrong", "481 Authentication failed\r\n"},
        {"AUTHINFO USER me", "381 Password required\r\n"},
        {"AUTHINFO PASS pw", "281 Authentication accepted\r\n"},
        {"GROUP alt.refused", "411 No such newsgroup\r\n"},
        {"GROUP alt.test", "211 1 1 1 alt.test\r\n"},
        {"ARTICLE <missing@test>", "430 No such article\r\n"},
        {"STAT <p1@test>", "223 0 <p1@test>\r\n"},
        {"ARTICLE <p1@test>",
         "220 0 <p1@test> article\r\nFrom: poster@example.invalid\r\nNewsgroups: alt.binaries.test\r\n"
         "Subject: test\r\nMessage-ID: <p1@test>\r\n\r\n=ybegin part=1\r\n..starts with a dot\r\n=yend\r\n.\r\n"},
        {"QUIT", "205 Bye\r\n"},
    };
    for (const auto& [command, reply] : exchange) {
        SCOPED_TRACE(command.toStdString());
        // Emptied before each command, so the buffer then holds only that command's reply. The
        // reply is compared once at least as many bytes as expected have arrived.
        s.readAll();
        ASSERT_TRUE(s.write(command + "\r\n"));
        ASSERT_TRUE(waitUntil([&] { return s.lookahead().size() >= reply.size(); }));
        EXPECT_EQ(s.lookahead(), reply);
    }
    // After 205 the server closes, which reaches the socket as a lost connection.
    ASSERT_TRUE(waitUntil([&] { return !p.errors.isEmpty(); }));
    EXPECT_EQ(p.errors, QList<int>{NewsSocket::LostConnection});
}

TEST_F(NewsSocketTest, AStalledReplyStopsWithoutAnError)
{
    NntpServer server;
    server.addArticle("p1@test", QByteArray(500, 'y'));
    server.stallOn = "ARTICLE";
    // The server sends 100 bytes of the article and then keeps the connection open without sending
    // more; HELP, written in the same call, still reaches it.
    server.cutAfter = 100;
    ASSERT_TRUE(server.start());
    NewsSocket s;
    Probe p(s);
    aim(s, server.port());
    ASSERT_TRUE(waitUntil([&] { return s.lookahead() == server.greeting; }));
    s.readAll();
    s.write("ARTICLE <p1@test>\r\nHELP\r\n");
    ASSERT_TRUE(waitUntil([&] { return s.bytesAvailable() >= 100; }));
    runEventsFor(100);
    // For 100 ms more the buffer stays at 100 bytes and no error is raised, so a stalled reply
    // leaves the connection open.
    EXPECT_EQ(s.bytesAvailable(), 100);
    EXPECT_TRUE(s.isConnected());
    EXPECT_TRUE(p.errors.isEmpty());
    EXPECT_EQ(server.commands, (QList<QByteArray>{"ARTICLE <p1@test>", "HELP"}));
}
