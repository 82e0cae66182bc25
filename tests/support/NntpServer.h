#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>

#include <functional>

// A certificate authority and a server certificate for 127.0.0.1 and
// "localhost" signed by it, made once per test process with the openssl
// command-line tool.
struct TestCertificates {
    QSslCertificate ca;
    QSslCertificate server;
    QSslKey key;
    QString error;  // why they could not be made
    bool ok() const { return !ca.isNull() && !server.isNull() && !key.isNull(); }
    static const TestCertificates& get();
};

// A news server on 127.0.0.1 for tests. It answers the commands the
// application sends (AUTHINFO USER/PASS, MODE READER, GROUP, ARTICLE, HEAD,
// BODY, STAT, HELP, QUIT) from in-memory articles, and can be told to
// misbehave. Set the behaviour before clients connect.
class NntpServer : public QTcpServer {
    Q_OBJECT
public:
    explicit NntpServer(QObject* parent = nullptr);
    ~NntpServer() override;

    // Listens on 127.0.0.1 at a free port; with tls, every connection
    // speaks TLS with TestCertificates' server certificate.
    bool start(bool tls = false);
    quint16 port() const { return serverPort(); }

    // An article under its message-id (angle brackets optional). The body is
    // dot-stuffed when it is sent; headers default to a few plain lines.
    void addArticle(const QString& messageId, const QByteArray& body, const QByteArray& headers = {});

    // Behaviour.
    QByteArray greeting = "200 Quorvane test server ready\r\n";
    QString user;      // not empty: AUTHINFO USER/PASS are demanded before other commands
    QString password;
    QSet<QString> refusedGroups;  // GROUP answers 411
    bool silent = false;          // accepts connections, never sends a byte
    bool dropOnConnect = false;   // closes every connection right after accepting it
    QByteArray stallOn;           // a command starting so gets only cutAfter bytes of its reply, then silence
    QByteArray dropOn;            // a command starting so gets cutAfter bytes of its reply, then the close
    int cutAfter = 0;
    QByteArray holdOn;            // a command starting so is answered only at releaseHeld()
    bool holdGreeting = false;    // the greeting too waits for releaseHeld()
    int chunkSize = 0;            // not 0: every reply goes out cut in writes of this size ...
    int chunkDelayMs = 30;        // ... this many milliseconds apart ...
    // ... and, when set, a piece after a connection's first goes out only
    // once this holds (asked again every few milliseconds). A test that
    // needs each piece to reach the client on its own waits here for the
    // client to have taken the last one, rather than trusting the delay.
    std::function<bool()> nextPieceWhen;
    // A command starting with a key (letter case ignored) gets the value as
    // its whole reply, in place of the normal one.
    QHash<QByteArray, QByteArray> fixedReplies;

    // Sends the greetings and replies held back by holdGreeting and holdOn,
    // and holds no more.
    void releaseHeld();
    // True when no piece of a split reply waits to go out on any connection.
    bool quiet() const;

    // What happened.
    QList<QByteArray> commands;   // every line received, without its CR LF
    int connections = 0;          // connections accepted
    int piecesSent = 0;           // pieces of split replies written
    int openConnections() const;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    class Session;
    friend class Session;
    struct Article {
        QByteArray headers;
        QByteArray body;
    };
    QByteArray reply(Session& s, const QByteArray& line, bool& closeAfter);
    static QByteArray dotStuffed(const QByteArray& text);

    bool tls_ = false;
    QHash<QByteArray, Article> articles_;
    QList<Session*> sessions_;
};
