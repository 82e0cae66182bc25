#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <utility>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr quint32 kMagic = 0x51563634;  // "QV64"
constexpr char kAck = 'K';
constexpr char kRefused = 'N';  // the running copy is quitting, or its start failed
constexpr int kConnectMs = 2000;
// A running copy may be busy for a while before its event loop answers.
constexpr int kAnswerMs = 20000;
// A hand-over held while the copy starts is let go before the later start
// stops waiting for its answer, so that an answer never comes too late.
constexpr int kHoldMs = kAnswerMs - kConnectMs;
constexpr int kMaxMessage = 16 * 1024 * 1024;

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// Whether a local socket address can hold the path.
bool fits(const QString& path)
{
    return static_cast<size_t>(encoded(path).size()) < sizeof(sockaddr_un::sun_path);
}

// A folder that belongs to this user alone: a folder, not a link to one,
// owned by us and closed to everyone else.
bool isPrivateFolder(const QString& path)
{
    struct stat st {};
    if (::lstat(encoded(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Whether the process at the other end of a local socket runs as this user.
bool peerIsUs(qintptr descriptor)
{
    ucred cred{};
    socklen_t length = sizeof cred;
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return false;
    return length == sizeof cred && cred.uid == ::geteuid();
}

QString socketName(const QString& dataFolder)
{
    // The data folder's hash keeps apart copies that use different homes.
    const QByteArray key = QDir::cleanPath(QDir(dataFolder).absolutePath()).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(20);
    return QStringLiteral("Quorvane-64-") + QString::fromLatin1(hash);
}

// The folder that holds the start lock, and the socket when its path fits:
// the runtime folder when it is the user's alone, otherwise a folder of ours
// in the user's cache folder. Empty when neither is private.
QString anchorFolder()
{
    const QString runtime = QDir::cleanPath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    if (QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime))
        return runtime;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return QString();
    const QString own = cache + QStringLiteral("/Quorvane-64");
    QDir().mkpath(cache);
    const QByteArray name = encoded(own);
    ::mkdir(name.constData(), 0700);
    struct stat st {};
    // Ours, but left open by hand: it is closed before it is used.
    if (::lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077))
        ::chmod(name.constData(), 0700);
    return isPrivateFolder(own) ? own : QString();
}

// A short private folder for a socket whose path in the anchor folder is
// too long. Its name cannot be guessed, so the anchor folder keeps where it
// is; what that says is used only while it still leads to a private folder
// of ours. make: a new one is made when there is none.
QString shortFolder(const QString& anchor, const QString& name, bool make)
{
    const QString pointer = anchor + QLatin1Char('/') + name + QStringLiteral(".dir");
    struct stat st {};
    QFile file(pointer);
    if (::lstat(encoded(pointer).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
        && file.open(QIODevice::ReadOnly)) {
        const QString folder = QFile::decodeName(file.read(4096).trimmed());
        if (QDir::isAbsolutePath(folder) && fits(folder + QLatin1Char('/') + name) && isPrivateFolder(folder))
            return folder;
    }
    if (!make)
        return QString();
    for (const QString& base : {QDir::tempPath(), QStringLiteral("/tmp")}) {
        QByteArray pattern = encoded(QDir::cleanPath(base) + QStringLiteral("/Quorvane-64-XXXXXX"));
        if (!fits(QFile::decodeName(pattern) + QLatin1Char('/') + name) || !::mkdtemp(pattern.data()))
            continue;
        const QString folder = QFile::decodeName(pattern);
        QSaveFile save(pointer);
        if (save.open(QIODevice::WriteOnly) && save.write(pattern + '\n') == pattern.size() + 1 && save.commit()
            && isPrivateFolder(folder))
            return folder;
        ::rmdir(pattern.constData());
        return QString();
    }
    return QString();
}

QString socketPathIn(const QString& anchor, const QString& name, bool make)
{
    const QString inAnchor = anchor + QLatin1Char('/') + name;
    if (fits(inAnchor))
        return inAnchor;
    const QString folder = shortFolder(anchor, name, make);
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}

enum class Lock { Taken, Busy, Failed };

// A start lock whose holder still runs is waited for, within limits. One
// left by a start that died is taken over at once: its process is gone
// (QLockFile sees to that), or its file stays empty or garbled, as a crash
// while writing it leaves it.
Lock takeLock(QLockFile& lock, int waitMs)
{
    lock.setStaleLockTime(0);  // a live holder is never judged by the lock's age
    QDeadlineTimer deadline(waitMs);
    bool unreadable = false;
    for (;;) {
        if (lock.tryLock(0))
            return Lock::Taken;
        if (lock.error() != QLockFile::LockFailedError)
            return Lock::Failed;
        qint64 pid = 0;
        QString host, application;
        if (lock.getLockInfo(&pid, &host, &application))
            unreadable = false;
        else if (!unreadable)
            unreadable = true;  // a start may be writing it this instant: look once more
        else if (lock.removeStaleLockFile())  // refused while a live start holds the file
            continue;
        if (deadline.hasExpired())
            return Lock::Busy;
        QThread::msleep(50);
    }
}

// The hand-over: the magic word, then the documents as a string list. The
// list's count is checked against what the message can hold before anything
// is made for it: every entry takes at least its four-byte length.
bool parseHandOver(const QByteArray& message, QStringList* documents)
{
    QDataStream in(message);
    quint32 magic = 0;
    quint32 count = 0;
    in >> magic >> count;
    if (in.status() != QDataStream::Ok || magic != kMagic)
        return false;
    if (static_cast<quint64>(count) * 4 > static_cast<quint64>(message.size() - 8))
        return false;
    documents->reserve(static_cast<qsizetype>(count));
    for (quint32 i = 0; i < count; ++i) {
        QString document;
        in >> document;
        if (in.status() != QDataStream::Ok)
            return false;
        documents->append(document);
    }
    return in.atEnd();
}

void drop(QLocalSocket* socket)
{
    socket->abort();
    socket->deleteLater();
}

}  // namespace

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent), name_(socketName(dataFolder))
{
}

SingleInstance::~SingleInstance()
{
    if (server_)
        server_->close();
}

QString SingleInstance::socketPathFor(const QString& dataFolder)
{
    const QString anchor = anchorFolder();
    return anchor.isEmpty() ? QString() : socketPathIn(anchor, socketName(dataFolder), false);
}

SingleInstance::Outcome SingleInstance::start(const QStringList& documents)
{
    const QString anchor = anchorFolder();
    if (anchor.isEmpty())
        return Unsafe;
    // Two starts at the same moment must not both become the running copy.
    // A start holds the lock for at most a hand-over and a quit's wait.
    QLockFile lock(anchor + QLatin1Char('/') + name_ + QStringLiteral(".lock"));
    switch (takeLock(lock, 2 * kConnectMs + kAnswerMs + quitWaitMs_)) {
    case Lock::Taken:
        break;
    case Lock::Busy:
        return NoAnswer;
    case Lock::Failed:
        return Unsafe;
    }
    path_ = socketPathIn(anchor, name_, true);
    if (path_.isEmpty())
        return Unsafe;

    bool waiting = false;
    QDeadlineTimer quitDeadline;
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(path_);
        if (!socket.waitForConnected(kConnectMs)) {
            const QLocalSocket::LocalSocketError error = socket.error();
            if (error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError
                || error == QLocalSocket::SocketAccessError)
                break;
            return NoAnswer;
        }
        // Only a copy of our own gets the documents.
        if (!peerIsUs(socket.socketDescriptor()))
            return Unsafe;
        const Answer answer = handOver(socket, documents);
        if (answer == Answer::Taken)
            return HandedOver;
        if (answer == Answer::Silent)
            return NoAnswer;
        // Refused by a copy that quits, or closed without a word as a copy
        // that ends does: once it has gone, this start runs in its place.
        if (!waiting) {
            waiting = true;
            quitDeadline.setRemainingTime(quitWaitMs_);
        }
        if (quitDeadline.hasExpired())
            return answer == Answer::Refused ? Refused : NoAnswer;
        QThread::msleep(100);
    }

    // Nobody listens: what is there is left over from a copy that ended.
    QLocalServer::removeServer(path_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path_)) {
        // A copy that cannot be found would let a second one run beside it.
        delete server_;
        server_ = nullptr;
        return Unsafe;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_->nextPendingConnection())
            serve(s);
    });
    return Running;
}

SingleInstance::Answer SingleInstance::handOver(QLocalSocket& socket, const QStringList& documents)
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
    QDeadlineTimer deadline(kAnswerMs);
    const auto unanswered = [&] { return deadline.hasExpired() ? Answer::Silent : Answer::Gone; };
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())) && socket.bytesToWrite() > 0)
            return unanswered();
    QByteArray answer;
    while (answer.isEmpty()) {
        const bool ready = socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        answer += socket.readAll();
        if (!ready && answer.isEmpty())
            return unanswered();
    }
    if (answer.startsWith(kAck))
        return Answer::Taken;
    return answer.startsWith(kRefused) ? Answer::Refused : Answer::Silent;
}

void SingleInstance::serve(QLocalSocket* socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Only this user's own starts may hand documents over.
    if (!peerIsUs(socket->socketDescriptor())) {
        drop(socket);
        return;
    }
    // A caller that never finishes its message is dropped.
    QTimer::singleShot(kAnswerMs, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { receive(socket); });
}

void SingleInstance::receive(QLocalSocket* socket)
{
    const QByteArray data = socket->peek(socket->bytesAvailable());
    if (data.size() < 4)
        return;
    quint32 size = 0;
    {
        QDataStream in(data.left(4));
        in >> size;
    }
    if (size > static_cast<quint32>(kMaxMessage)) {
        drop(socket);
        return;
    }
    if (static_cast<quint32>(data.size()) < 4 + size)
        return;
    socket->read(4 + size);
    QStringList documents;
    if (!parseHandOver(data.mid(4, size), &documents)) {
        drop(socket);
        return;
    }
    // One message per caller: nothing it sends after it is read.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    // Answered in the turn that delivers the documents, never inside the
    // socket read: a quit that began between the answer and the delivery
    // would drop documents the later start was told were taken.
    const QPointer<QLocalSocket> caller(socket);
    QTimer::singleShot(0, this, [this, caller, documents] {
        if (!holding_) {
            answer(caller, documents);
            return;
        }
        if (!caller || caller->state() != QLocalSocket::ConnectedState)
            return;
        held_.append({caller, documents});
        // Dropped unanswered before the caller gives up: it asks again, or
        // says that this copy does not answer.
        QTimer::singleShot(kHoldMs, caller, [caller] { caller->abort(); });
    });
}

void SingleInstance::answer(QLocalSocket* caller, const QStringList& documents)
{
    if (!caller || caller->state() != QLocalSocket::ConnectedState)
        return;  // it gave up and may come again: nothing is opened twice
    // A copy that has begun to quit, or whose start failed, would never
    // open them.
    const bool accepted = !accepting_ || accepting_();
    caller->write(QByteArray(1, accepted ? kAck : kRefused));
    caller->flush();
    caller->disconnectFromServer();
    if (accepted)
        Q_EMIT documentsReceived(documents);
}

void SingleInstance::setHolding(bool holding)
{
    holding_ = holding;
    if (holding)
        return;
    const QList<Held> held = std::exchange(held_, {});
    for (const Held& h : held) {
        if (!h.caller || h.caller->state() != QLocalSocket::ConnectedState)
            continue;
        if (accepting_ && !accepting_()) {
            // Told now: a start that failed ends before the next turn, and
            // the later start then runs by itself.
            answer(h.caller, h.documents);
            continue;
        }
        // Taken in a turn of their own, as any hand-over is.
        QTimer::singleShot(0, this, [this, caller = h.caller, documents = h.documents] {
            if (holding_)
                held_.append({caller, documents});
            else
                answer(caller, documents);
        });
    }
}

}  // namespace platform
