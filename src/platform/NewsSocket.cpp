/*
 * Wraps one QSslSocket per connection attempt: connectToServer() makes it, and dropSocket() (run
 * by a new attempt, close() and, in part, the destructor) detaches and discards it. onReadyRead()
 * moves each arrival from the socket into buffer_ and raises dataAvailable(); readAll() hands the
 * buffer over and leaves it empty. Socket errors go through codeFor() into lastError_ and error(),
 * while failures found before any socket exists go through raiseLater(). generation_ rises with
 * every dropSocket(), so a queued error of an abandoned attempt is never delivered.
 */
#include "platform/NewsSocket.h"

#include "platform/Outside.h"

#include <QSslConfiguration>
#include <QSslSocket>

namespace platform {
namespace {

// Built on first use and shared by every NewsSocket; setTrustedCertificates() replaces it, and
// each later secure connectToServer() reads it.
QList<QSslCertificate>& extraTrust()
{
    static QList<QSslCertificate> certificates;
    return certificates;
}

}  // namespace

NewsSocket::NewsSocket(QObject* parent) : QObject(parent) {}

NewsSocket::~NewsSocket()
{
    // The socket is our child; abort it first so that nothing reaches a
    // half-destroyed owner.
    if (socket_) {
        // Detached before the abort, so the errorOccurred that abort may raise does not reach
        // onError() on a half-destroyed object.
        socket_->disconnect(this);
        socket_->abort();
    }
}

int NewsSocket::codeFor(QAbstractSocket::SocketError error)
{
    struct Entry {
        QAbstractSocket::SocketError qt;
        int code;
    };
    static const Entry table[] = {
        {QAbstractSocket::RemoteHostClosedError, LostConnection},
        {QAbstractSocket::NetworkError, LostConnection},
        {QAbstractSocket::HostNotFoundError, HostNotFound},
        {QAbstractSocket::ConnectionRefusedError, ConnectionRefused},
        {QAbstractSocket::AddressInUseError, AddressInUse},
        {QAbstractSocket::OperationError, InvalidState},
        {QAbstractSocket::UnfinishedSocketOperationError, InvalidState},
        {QAbstractSocket::SocketTimeoutError, TimedOut},
        {QAbstractSocket::SslHandshakeFailedError, TlsFailed},
        {QAbstractSocket::SslInternalError, TlsFailed},
        {QAbstractSocket::SslInvalidUserDataError, TlsFailed},
    };
    // A linear search of eleven entries; a Qt error not listed, such as a proxy error, becomes
    // OtherError (100).
    for (const Entry& e : table)
        if (e.qt == error)
            return e.code;
    return OtherError;
}

void NewsSocket::setTrustedCertificates(const QList<QSslCertificate>& certificates)
{
    extraTrust() = certificates;
}

void NewsSocket::connectToServer()
{
    // Raises generation_, so an error queued by raiseLater() for an earlier attempt is dropped.
    dropSocket();
    buffer_.clear();
    lastError_ = NoError;
    // port_ is stored unchecked by setPort(); 0 or 70000 gives InvalidPort from the event loop,
    // and no socket is made.
    if (port_ < 1 || port_ > 65535) {
        raiseLater(InvalidPort);
        return;
    }
    // In a run held to loopback, a host that is not loopback fails as HostNotFound before any name
    // lookup.
    if (!Outside::mayReach(address_, QStringLiteral("news server %1:%2").arg(address_).arg(port_))) {
        raiseLater(HostNotFound);
        return;
    }
    socket_ = new QSslSocket(this);
    connect(socket_, &QSslSocket::readyRead, this, &NewsSocket::onReadyRead);
    connect(socket_, &QSslSocket::errorOccurred, this, &NewsSocket::onError);
    // The range check above keeps the value within quint16.
    const auto port = static_cast<quint16>(port_);
    if (!secure_) {
        socket_->connectToHost(address_, port);
        return;
    }
    QSslConfiguration conf = socket_->sslConfiguration();
    conf.setProtocol(QSsl::SecureProtocols);
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!extraTrust().isEmpty()) {
        // Naming any authority replaces the roots loaded on demand, so the
        // system's roots are named with it.
        conf.setCaCertificates(QSslConfiguration::systemCaCertificates() + extraTrust());
    }
    socket_->setSslConfiguration(conf);
    socket_->connectToHostEncrypted(address_, port);
}

void NewsSocket::close() { dropSocket(); }

bool NewsSocket::write(const QByteArray& data)
{
    if (!socket_)
        return false;
    // A socket that is connecting or still in its handshake is accepted here.
    const auto state = socket_->state();
    if (state == QAbstractSocket::UnconnectedState || state == QAbstractSocket::ClosingState)
        return false;
    // While connecting (or shaking hands) the bytes wait in the socket and
    // go out once the connection stands.
    return socket_->write(data) == data.size();
}

QByteArray NewsSocket::readAll()
{
    QByteArray all;
    // The swap empties buffer_ without copying it, so a second call returns an empty array until
    // new data arrives.
    all.swap(buffer_);
    return all;
}

bool NewsSocket::isConnected() const
{
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState)
        return false;
    // For a secure connection a TCP connection is not enough; it counts only once the handshake
    // has finished.
    return !secure_ || socket_->isEncrypted();
}

void NewsSocket::onReadyRead()
{
    const QByteArray data = socket_->readAll();
    if (data.isEmpty())
        return;
    buffer_.append(data);
    Q_EMIT dataAvailable();
}

void NewsSocket::onError(QAbstractSocket::SocketError error)
{
    lastError_ = codeFor(error);
    Q_EMIT this->error(lastError_);
}

void NewsSocket::raiseLater(int code)
{
    // Reported from the event loop, as a socket's own errors are, and only
    // when no newer connection was started meanwhile.
    const quint64 expected = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, code, expected] {
            // A connectToServer() or close() since the error was queued has changed generation_,
            // and the stale error is discarded.
            if (generation_ != expected)
                return;
            lastError_ = code;
            Q_EMIT error(code);
        },
        Qt::QueuedConnection);
}

void NewsSocket::dropSocket()
{
    // Raised even when there is no socket, so close() also cancels a pending raiseLater() error.
    ++generation_;
    if (!socket_)
        return;
    socket_->disconnect(this);
    socket_->abort();
    // deleteLater() keeps the socket alive while one of its signals may still be on the stack, for
    // example when a dataAvailable() slot calls close().
    socket_->deleteLater();
    socket_ = nullptr;
}

}  // namespace platform
