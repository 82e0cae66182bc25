/*
 * Provides an in-process NNTP server for tests, optionally over TLS with a certificate pair made
 * once by the openssl tool. Each accepted socket gets a Session that splits incoming bytes into
 * CRLF lines and asks NntpServer::reply for each answer. The session then sends the answer whole,
 * cuts it, holds it or drops the connection, according to the server's public behaviour fields.
 * When chunkSize is set, a Session queues each reply as pieces and writes one piece per timer
 * shot, optionally gated by nextPieceWhen. Sessions are children of the server and remove
 * themselves from its list when destroyed.
 */
#include "support/NntpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <deque>

// ---------------------------------------------------------------------------
// Certificates

namespace {

const char* kOpensslConfig = R"([req]
distinguished_name = dn
prompt = no
[dn]
CN = unused
[v3_ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[v3_server]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost
authorityKeyIdentifier = keyid
)";

// Returns an empty string on success, and otherwise a message holding the tool's merged output or
// the reason it did not run within 20 seconds.
QString runOpenssl(const QString& dir, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(20000))
        return QStringLiteral("openssl did not run: ") + p.errorString();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("openssl %1 failed: %2").arg(args.value(0), QString::fromLocal8Bit(p.readAll()));
    return QString();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TestCertificates makeCertificates()
{
    TestCertificates c;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        c.error = QStringLiteral("no temporary folder");
        return c;
    }
    const QString d = dir.path();
    QFile conf(d + QStringLiteral("/openssl.cnf"));
    if (!conf.open(QIODevice::WriteOnly) || conf.write(kOpensslConfig) < 0) {
        c.error = QStringLiteral("cannot write openssl.cnf");
        return c;
    }
    conf.close();
    const QStringList ecKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    // The steps run in order: a self-signed CA with its key, then a server key and signing
    // request, then the CA signs that request with the server extensions. Each step reads files
    // that the one before it wrote.
    const QList<QStringList> steps{
        QStringList{"req", "-x509", "-config", "openssl.cnf", "-extensions", "v3_ca", "-subj",
                    "/CN=Quorvane test CA", "-days", "2", "-keyout", "ca.key", "-out", "ca.pem"}
            + ecKey,
        QStringList{"req", "-new", "-config", "openssl.cnf", "-subj", "/CN=localhost", "-keyout", "server.key",
                    "-out", "server.csr"}
            + ecKey,
        QStringList{"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-set_serial", "2",
                    "-days", "2", "-extfile", "openssl.cnf", "-extensions", "v3_server", "-out", "server.pem"},
    };
    for (const QStringList& args : steps) {
        c.error = runOpenssl(d, args);
        if (!c.error.isEmpty())
            return c;
    }
    c.ca = QSslCertificate(readFile(d + QStringLiteral("/ca.pem")), QSsl::Pem);
    c.server = QSslCertificate(readFile(d + QStringLiteral("/server.pem")), QSsl::Pem);
    c.key = QSslKey(readFile(d + QStringLiteral("/server.key")), QSsl::Ec, QSsl::Pem);
    // The certificates must all parse after loading, because an empty or malformed file yields
    // null objects rather than an error.
    if (!c.ok())
        c.error = QStringLiteral("the files openssl wrote do not load");
    return c;
}

}  // namespace

const TestCertificates& TestCertificates::get()
{
    // A function-local static, so the openssl steps run at most once per process, and every caller
    // gets the same result, including a failure.
    static const TestCertificates certificates = makeCertificates();
    return certificates;
}

// ---------------------------------------------------------------------------
// One client connection

class NntpServer::Session : public QObject {
public:
    // The socket is reparented to the session, so deleting a session also deletes its socket. The
    // session itself is a child of the server.
    Session(NntpServer* server, QSslSocket* socket) : QObject(server), server_(server), socket_(socket)
    {
        socket_->setParent(this);
        chunks_.setSingleShot(true);
        connect(&chunks_, &QTimer::timeout, this, [this] { writeChunk(); });
        connect(socket_, &QSslSocket::readyRead, this, [this] { onData(); });
        connect(socket_, &QSslSocket::disconnected, this, [this] { finish(); });
    }
    // Keeps sessions_ holding only live sessions, whichever path deletes this one.
    ~Session() override { server_->sessions_.removeOne(this); }

    QSslSocket* socket() const { return socket_; }
    bool authenticated = false;
    QByteArray givenUser;

    void send(const QByteArray& data, bool closeAfter = false)
    {
        if (server_->chunkSize <= 0) {
            socket_->write(data);
            if (closeAfter)
                socket_->disconnectFromHost();  // after what is written has gone out
            return;
        }
        // Each reply is cut on its own, so the pieces a client sees do not
        // depend on how fast it answers.
        for (qsizetype at = 0; at < data.size(); at += server_->chunkSize)
            pieces_.push_back({data.mid(at, server_->chunkSize), false});
        if (closeAfter)
            pieces_.push_back({QByteArray(), true});
        // A running timer will go on to reach the new pieces, so it is not restarted.
        if (chunks_.isActive())
            return;
        // Keep the pieces apart also when the last one went out just now.
        const qint64 wait = lastWrite_.isValid() ? server_->chunkDelayMs - lastWrite_.elapsed() : 0;
        if (wait > 0)
            chunks_.start(static_cast<int>(wait));
        else
            writeChunk();
    }

    void hold(const QByteArray& data) { held_ += data; }
    bool quiet() const { return pieces_.empty(); }

    void sendHeld()
    {
        // The held bytes are taken and cleared before sending, so that a later hold starts from
        // empty.
        const QByteArray held = held_;
        held_.clear();
        if (!held.isEmpty())
            send(held);
    }

    void finish()
    {
        chunks_.stop();
        // Deleted later rather than now, because this runs from the socket's own disconnected
        // signal.
        deleteLater();
    }

private:
    void writeChunk()
    {
        // The gate applies only once a piece has been written on this connection, so the first
        // piece is never held back. While the condition is false, it is checked again every 2 ms.
        if (!pieces_.empty() && lastWrite_.isValid() && server_->nextPieceWhen && !server_->nextPieceWhen()) {
            chunks_.start(2);
            return;
        }
        // Writes at most one non-empty piece per call. Reaching the close marker disconnects
        // instead of writing.
        while (!pieces_.empty()) {
            const Piece p = pieces_.front();
            pieces_.pop_front();
            if (p.closeAfter) {
                socket_->disconnectFromHost();
                break;
            }
            socket_->write(p.data);
            socket_->flush();
            lastWrite_.start();
            if (!p.data.isEmpty()) {
                ++server_->piecesSent;
                break;
            }
        }
        // Whatever remains goes out one chunkDelayMs later.
        if (!pieces_.empty())
            chunks_.start(server_->chunkDelayMs);
    }

    void onData()
    {
        in_ += socket_->readAll();
        // Takes every complete line in the buffer and leaves a partial line for the next read.
        // Every line is recorded in commands, even when it will get no reply.
        for (;;) {
            const qsizetype end = in_.indexOf("\r\n");
            if (end < 0)
                return;
            const QByteArray line = in_.left(end);
            in_.remove(0, end + 2);
            server_->commands << line;
            if (stalled_ || server_->silent)
                continue;
            handle(line);
            // A reply that closed the connection ends reading, so that later lines get no answer.
            if (socket_->state() != QAbstractSocket::ConnectedState)
                return;
        }
    }

    void handle(const QByteArray& line)
    {
        bool closeAfter = false;
        // The reply is built before any misbehaviour is chosen, so commands such as AUTHINFO still
        // change session state even when their answer is cut or held.
        const QByteArray answer = server_->reply(*this, line, closeAfter);
        // The prefix comparison ignores letter case, and an empty prefix never matches, so unset
        // behaviour fields have no effect.
        auto matches = [&](const QByteArray& prefix) {
            return !prefix.isEmpty() && line.toUpper().startsWith(prefix.toUpper());
        };
        // Checked in order: a drop wins over a hold, and a hold wins over a stall. With cutAfter
        // 0, a drop closes the connection without sending any byte.
        if (matches(server_->dropOn)) {
            send(answer.left(server_->cutAfter), true);
            return;
        }
        if (matches(server_->holdOn)) {
            held_ += answer;
            return;
        }
        if (matches(server_->stallOn)) {
            // Once stalled, the session records later lines but answers none of them.
            stalled_ = true;
            send(answer.left(server_->cutAfter));
            return;
        }
        send(answer, closeAfter);
    }

    NntpServer* server_;
    QSslSocket* socket_;
    QByteArray in_;
    struct Piece {
        QByteArray data;
        bool closeAfter;
    };
    std::deque<Piece> pieces_;
    QElapsedTimer lastWrite_;
    bool stalled_ = false;
    QByteArray held_;
    QTimer chunks_;
};

// ---------------------------------------------------------------------------
// The server

NntpServer::NntpServer(QObject* parent) : QTcpServer(parent) {}

NntpServer::~NntpServer()
{
    close();
    // Iterates over a copy, because deleting a session removes it from sessions_.
    const QList<Session*> open = sessions_;
    for (Session* s : open) {
        // Disconnecting the socket's signals first keeps the abort from running finish and
        // scheduling a second deletion.
        s->socket()->disconnect();
        s->socket()->abort();
        delete s;
    }
}

bool NntpServer::start(bool tls)
{
    // Stored before the certificate check, so incomingConnection follows the mode asked for.
    tls_ = tls;
    if (tls && !TestCertificates::get().ok())
        return false;
    // Port 0 lets the system choose a free port, which port() then reports.
    return listen(QHostAddress::LocalHost, 0);
}

void NntpServer::addArticle(const QString& messageId, const QByteArray& body, const QByteArray& headers)
{
    QByteArray id = messageId.toUtf8();
    // Stored without angle brackets, which matches how reply strips them from a request.
    if (id.startsWith('<') && id.endsWith('>'))
        id = id.mid(1, id.size() - 2);
    Article a;
    a.headers = headers.isEmpty()
        ? QByteArray("From: poster@example.invalid\r\nNewsgroups: alt.binaries.test\r\nSubject: test\r\n"
                     "Message-ID: <" + id + ">\r\n")
        : headers;
    // Headers and a non-empty body are made to end in CRLF, so that dot-stuffing and the closing
    // dot line start on a fresh line. An article already stored under the same id is replaced.
    if (!a.headers.endsWith("\r\n"))
        a.headers += "\r\n";
    a.body = body;
    if (!a.body.isEmpty() && !a.body.endsWith("\r\n"))
        a.body += "\r\n";
    articles_.insert(id, a);
}

void NntpServer::releaseHeld()
{
    // holdOn is cleared first, so commands arriving after the release are answered at once.
    holdOn.clear();
    holdGreeting = false;
    const QList<Session*> open = sessions_;
    for (Session* s : open)
        s->sendHeld();
}

bool NntpServer::quiet() const
{
    for (const Session* s : sessions_)
        if (!s->quiet())
            return false;
    return true;
}

int NntpServer::openConnections() const
{
    int n = 0;
    for (const Session* s : sessions_)
        if (s->socket()->state() == QAbstractSocket::ConnectedState)
            ++n;
    return n;
}

void NntpServer::incomingConnection(qintptr descriptor)
{
    // The socket has no parent until the Session takes it, so a descriptor that cannot be adopted
    // is deleted right here.
    auto* socket = new QSslSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Small writes go out as written, so that split replies arrive split.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Counted before dropOnConnect applies, so dropped connections are counted too.
    ++connections;
    auto* session = new Session(this, socket);
    sessions_ << session;
    // A session is still made and listed, so that its disconnected signal runs finish and removes
    // it.
    if (dropOnConnect) {
        socket->disconnectFromHost();
        return;
    }
    // silent and holdGreeting are read when the greeting is due. For TLS, that is after the
    // handshake rather than at accept time.
    auto greet = [this, session] {
        if (silent)
            return;
        if (holdGreeting)
            session->hold(greeting);
        else
            session->send(greeting);
    };
    // In plain mode the greeting goes out right away. With TLS it waits until the encrypted
    // signal.
    if (!tls_) {
        greet();
        return;
    }
    const TestCertificates& c = TestCertificates::get();
    socket->setLocalCertificate(c.server);
    socket->setPrivateKey(c.key);
    connect(socket, &QSslSocket::encrypted, session, greet);
    // A client that refuses our certificate ends the handshake; so do we.
    connect(socket, &QSslSocket::errorOccurred, session, [socket] { socket->abort(); });
    socket->startServerEncryption();
}

QByteArray NntpServer::dotStuffed(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() + text.size() / 64 + 8);
    qsizetype start = 0;
    // Doubles a leading dot on each line, so ".x\r\nab" becomes "..x\r\nab". A last line without
    // CRLF runs to the end of the text.
    while (start < text.size()) {
        qsizetype end = text.indexOf("\r\n", start);
        end = end < 0 ? text.size() : end + 2;
        if (text.at(start) == '.')
            out += '.';
        out += text.mid(start, end - start);
        start = end;
    }
    return out;
}

QByteArray NntpServer::reply(Session& s, const QByteArray& line, bool& closeAfter)
{
    // A fixed reply takes precedence over everything else, including the authentication check.
    for (auto it = fixedReplies.constBegin(); it != fixedReplies.constEnd(); ++it)
        if (line.toUpper().startsWith(it.key().toUpper()))
            return it.value();
    const QList<QByteArray> words = line.split(' ');
    const QByteArray verb = words.value(0).toUpper();
    // arg is everything after the first space, spaces included. For example, "GROUP alt.test"
    // gives "alt.test".
    const QByteArray arg = words.size() > 1 ? line.mid(words.value(0).size() + 1) : QByteArray();

    if (verb == "QUIT") {
        closeAfter = true;
        return "205 Bye\r\n";
    }
    // QUIT, AUTHINFO and HELP are answered before the authentication check, so they work for a
    // client that has not logged in.
    if (verb == "AUTHINFO") {
        const QByteArray what = words.value(1).toUpper();
        const QByteArray value = words.size() > 2 ? line.mid(words.value(0).size() + words.value(1).size() + 2)
                                                  : QByteArray();
        if (what == "USER") {
            s.givenUser = value;
            return "381 Password required\r\n";
        }
        if (what == "PASS") {
            // With no user configured, any password is accepted.
            if (user.isEmpty() || (s.givenUser == user.toUtf8() && value == password.toUtf8())) {
                s.authenticated = true;
                return "281 Authentication accepted\r\n";
            }
            return "481 Authentication failed\r\n";
        }
        return "501 Syntax error\r\n";
    }
    if (verb == "HELP")
        return "100 Help text follows\r\n"
               "ARTICLE <message-id>\r\nAUTHINFO USER name|PASS password\r\nBODY <message-id>\r\n"
               "GROUP newsgroup\r\nHEAD <message-id>\r\nHELP\r\nMODE READER\r\nQUIT\r\nSTAT <message-id>\r\n"
               ".\r\n";
    if (!user.isEmpty() && !s.authenticated)
        return "480 Authentication required\r\n";
    if (verb == "MODE" && words.value(1).toUpper() == "READER")
        return "200 Reader mode, posting prohibited\r\n";
    if (verb == "GROUP") {
        if (arg.isEmpty())
            return "501 Syntax error\r\n";
        if (refusedGroups.contains(QString::fromUtf8(arg)))
            return "411 No such newsgroup\r\n";
        // Reports the article count as both the count and the last number, with 1 as the first
        // number. Three articles give "211 3 1 3 alt.test".
        const QByteArray n = QByteArray::number(articles_.size());
        return "211 " + n + " 1 " + n + " " + arg + "\r\n";
    }
    if (verb == "ARTICLE" || verb == "HEAD" || verb == "BODY" || verb == "STAT") {
        QByteArray id = arg.trimmed();
        if (id.startsWith('<') && id.endsWith('>'))
            id = id.mid(1, id.size() - 2);
        const auto it = articles_.constFind(id);
        if (it == articles_.constEnd())
            return "430 No such article\r\n";
        // Every article is referred to as number 0 with its bracketed id.
        const QByteArray ref = " 0 <" + id + ">";
        if (verb == "STAT")
            return "223" + ref + "\r\n";
        if (verb == "HEAD")
            return "221" + ref + " head\r\n" + dotStuffed(it->headers) + ".\r\n";
        if (verb == "BODY")
            return "222" + ref + " body\r\n" + dotStuffed(it->body) + ".\r\n";
        // The headers already end in CRLF, so the extra CRLF adds the blank line that separates
        // the headers from the body.
        return "220" + ref + " article\r\n" + dotStuffed(it->headers + "\r\n" + it->body) + ".\r\n";
    }
    return "500 Command not recognized\r\n";
}
