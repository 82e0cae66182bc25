#pragma once
#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>

class QSslSocket;

namespace platform {

// A TCP client connection to a news server, plain or over TLS.
//
// Received bytes gather in the socket's own buffer: every arrival is
// appended to it and then dataAvailable() is raised. lookahead() shows the
// buffer without taking it, readAll() takes it, bytesAvailable() is its
// size. The buffer survives a lost connection, so what arrived before the
// loss can still be read; connectToServer() starts with an empty one.
//
// Errors are reported as the codes below through error(); the code of a
// connection that the other side closed or reset is LostConnection (102).
// TLS verifies the server against the system's roots plus any certificate
// given to setTrustedCertificates(); a failed verification is an error like
// any other.
class NewsSocket : public QObject {
    Q_OBJECT
public:
    enum Code : int {
        NoError = 0,
        OtherError = 100,        // anything not listed below
        LostConnection = 102,    // closed or reset by the other side
        HostNotFound = 103,      // the name did not resolve
        ConnectionRefused = 104, // nobody listens on the port
        AddressInUse = 105,
        InvalidState = 106,      // an operation the connection's state does not allow
        InvalidPort = 107,       // port outside 1 to 65535
        TimedOut = 108,          // the network gave up on the connection
        TlsFailed = 109,         // handshake or certificate verification failed
    };

    // The connection-type code of a plain connection; every other code
    // makes the connection secure.
    static constexpr qint64 Plain = 999;

    explicit NewsSocket(QObject* parent = nullptr);
    ~NewsSocket() override;

    void setAddress(const QString& address) { address_ = address; }
    QString address() const { return address_; }
    void setPort(qint64 port) { port_ = port; }
    qint64 port() const { return port_; }
    void setSecure(bool secure) { secure_ = secure; }
    bool secure() const { return secure_; }
    // The protocol choice of a secure connection. Every choice negotiates
    // the secure TLS versions; the code is kept for the caller.
    void setConnectionType(qint64 type) { connectionType_ = type; }
    qint64 connectionType() const { return connectionType_; }

    // Starts connecting to address and port, dropping any earlier
    // connection and its buffer. Returns at once; the server's data or an
    // error follows.
    void connectToServer();
    // Ends the connection at once. The buffer is kept until the next
    // connectToServer() or readAll().
    void close();
    // Queues bytes for sending; false when there is no connection to send them on.
    bool write(const QByteArray& data);

    const QByteArray& lookahead() const { return buffer_; }
    QByteArray readAll();
    qint64 bytesAvailable() const { return buffer_.size(); }
    bool isConnected() const;
    int lastErrorCode() const { return lastError_; }

    // Qt's socket error as our code; the one table of that mapping.
    static int codeFor(QAbstractSocket::SocketError error);
    // Certificates trusted beside the system's roots by every secure
    // connection made afterwards, in place of the ones set before (for a
    // test's own certificate authority; empty by default).
    static void setTrustedCertificates(const QList<QSslCertificate>& certificates);

Q_SIGNALS:
    void dataAvailable();
    void error(int code);

private:
    void onReadyRead();
    void onError(QAbstractSocket::SocketError error);
    void raiseLater(int code);
    void dropSocket();

    QSslSocket* socket_ = nullptr;
    QByteArray buffer_;
    QString address_;
    qint64 port_ = 119;
    bool secure_ = false;
    qint64 connectionType_ = 1;
    int lastError_ = NoError;
    quint64 generation_ = 0;  // one more for every connection started or ended
};

}  // namespace platform
