#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

namespace platform {
namespace {

constexpr quint32 kMagic = 0x51563634;  // "QV64"
constexpr char kAck = 'K';
constexpr int kConnectMs = 2000;
// A running copy may be busy for a while before its event loop answers.
constexpr int kAnswerMs = 20000;
constexpr int kMaxMessage = 16 * 1024 * 1024;

}  // namespace

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent), path_(socketPathFor(dataFolder))
{
}

SingleInstance::~SingleInstance()
{
    if (server_)
        server_->close();
}

QString SingleInstance::socketPathFor(const QString& dataFolder)
{
    // The runtime folder is the user's own (mode 0700); the data folder's
    // hash keeps apart copies that use different homes.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    const QByteArray key = QDir::cleanPath(QDir(dataFolder).absolutePath()).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(20);
    return dir + QStringLiteral("/Quorvane-64-") + QString::fromLatin1(hash);
}

SingleInstance::Outcome SingleInstance::start(const QStringList& documents)
{
    // Two starts at the same moment must not both become the running copy.
    QLockFile lock(path_ + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    lock.tryLock(kConnectMs + kAnswerMs);

    QLocalSocket socket;
    socket.connectToServer(path_);
    if (socket.waitForConnected(kConnectMs))
        return handOver(socket, documents) ? HandedOver : NoAnswer;
    // Nobody answers: what is there is left over from a copy that died.
    QLocalServer::removeServer(path_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path_)) {
        // Without the socket this copy still works; it just cannot be found.
        delete server_;
        server_ = nullptr;
        return Running;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_->nextPendingConnection())
            serve(s);
    });
    return Running;
}

bool SingleInstance::handOver(QLocalSocket& socket, const QStringList& documents)
{
    QByteArray message;
    {
        QDataStream out(&message, QIODevice::WriteOnly);
        out << kMagic << documents;
    }
    QByteArray framed;
    {
        QDataStream out(&framed, QIODevice::WriteOnly);
        out << static_cast<quint32>(message.size());
    }
    socket.write(framed + message);
    if (!socket.waitForBytesWritten(kConnectMs) && socket.bytesToWrite() > 0)
        return false;
    QByteArray answer;
    while (answer.isEmpty() && socket.waitForReadyRead(kAnswerMs))
        answer += socket.readAll();
    return answer.startsWith(kAck);
}

void SingleInstance::serve(QLocalSocket* socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A caller that never finishes its message is dropped.
    QTimer::singleShot(kAnswerMs, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        const QByteArray data = socket->peek(socket->bytesAvailable());
        if (data.size() < 4)
            return;
        quint32 size = 0;
        {
            QDataStream in(data.left(4));
            in >> size;
        }
        if (size > static_cast<quint32>(kMaxMessage)) {
            socket->abort();
            return;
        }
        if (static_cast<quint32>(data.size()) < 4 + size)
            return;
        socket->read(4 + size);
        QDataStream in(data.mid(4, size));
        quint32 magic = 0;
        QStringList documents;
        in >> magic >> documents;
        if (in.status() != QDataStream::Ok || magic != kMagic) {
            socket->abort();
            return;
        }
        socket->write(QByteArray(1, kAck));
        socket->flush();
        socket->disconnectFromServer();
        QTimer::singleShot(0, this, [this, documents] { Q_EMIT documentsReceived(documents); });
    });
}

}  // namespace platform
