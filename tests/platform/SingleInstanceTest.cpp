#include "platform/SingleInstance.h"

#include "support/Recorders.h"
#include "support/Wait.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Outcome = platform::SingleInstance::Outcome;
constexpr uid_t kStranger = 65534;

QString dataFolder() { return testHome() + QStringLiteral("/.local/share/Quorvane-64"); }
QString ownFolder() { return testHome() + QStringLiteral("/.cache/Quorvane-64"); }

// A later start, made on a thread of its own: the running copy answers from
// this thread's event loop while it waits.
class AnotherStart {
public:
    explicit AnotherStart(QStringList documents, int quitWaitMs = 20000)
        : thread_([this, documents, quitWaitMs] {
              platform::SingleInstance second(dataFolder());
              second.setQuitWait(quitWaitMs);
              outcome_ = second.start(documents);
              path_ = second.socketPath();
              done_ = true;
          })
    {
    }
    ~AnotherStart()
    {
        if (thread_.joinable())
            thread_.join();
    }
    Outcome outcome()
    {
        waitUntil([&] { return done_.load(); }, 60000);
        thread_.join();
        return outcome_;
    }
    QString path() const { return path_; }

private:
    std::atomic<bool> done_{false};
    Outcome outcome_ = Outcome::Running;
    QString path_;
    std::thread thread_;
};

Outcome startAnother(const QStringList& documents) { return AnotherStart(documents).outcome(); }

// The runtime folder the desktop session names, for one test.
class RuntimeFolder {
public:
    explicit RuntimeFolder(const QString& path)
    {
        if (path.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path));
    }
    ~RuntimeFolder() { qunsetenv("XDG_RUNTIME_DIR"); }
};

QString makeFolder(const QString& path, mode_t mode)
{
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), mode);
    return path;
}

// Another user's folder: made and handed over when the tests run as root,
// otherwise root's own home when it is closed.
QString strangersFolder(const QString& path)
{
    if (::geteuid() == 0) {
        makeFolder(path, 0700);
        return ::chown(QFile::encodeName(path).constData(), kStranger, kStranger) == 0 ? path : QString();
    }
    struct stat st {};
    return ::stat("/root", &st) == 0 && st.st_uid == 0 && (st.st_mode & 077) == 0 ? QStringLiteral("/root") : QString();
}

bool isUsersOwnPrivateFolder(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & 077) == 0;
}

QString folderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

QByteArray framed(const QByteArray& message)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << static_cast<quint32>(message.size());
    return bytes + message;
}

// A message as a later start writes it, with its parts given by hand.
QByteArray handOverMessage(quint32 magic, quint32 count, const QStringList& documents, const QByteArray& tail = {})
{
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << magic << count;
    for (const QString& d : documents)
        out << d;
    return message + tail;
}

// The address space the process has ever reserved, in kB.
qint64 peakVirtualKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmPeak:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

}  // namespace

TEST(SingleInstance, ALaterStartHandsItsDocumentsToTheRunningCopyIntact)
{
    platform::SingleInstance first(dataFolder());
    ASSERT_EQ(first.start({}), platform::SingleInstance::Running);
    EXPECT_TRUE(QFileInfo(first.socketPath()).exists());
    EXPECT_EQ(QFileInfo(first.socketPath()).permissions() & 0x0077, 0);
    QList<QStringList> received;
    QObject::connect(&first, &platform::SingleInstance::documentsReceived,
                     [&](const QStringList& d) { received << d; });

    const QStringList documents{"/home/u/Movie Night.nzb", "/tmp/odd\nname.par2", QString::fromUtf8("/x/Ünïcødé.rar")};
    EXPECT_EQ(startAnother(documents), platform::SingleInstance::HandedOver);
    EXPECT_EQ(startAnother({}), platform::SingleInstance::HandedOver);
    EXPECT_TRUE(waitUntil([&] { return received.size() == 2; }));
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0], documents);
    EXPECT_TRUE(received[1].isEmpty());

    // A caller that sends rubbish is dropped, and the copy goes on serving.
    {
        QLocalSocket rubbish;
        rubbish.connectToServer(first.socketPath());
        ASSERT_TRUE(rubbish.waitForConnected(2000));
        rubbish.write(QByteArray("\x00\x00\x00\x08garbage!", 12));
        rubbish.flush();
        runEventsFor(200);
    }
    EXPECT_EQ(startAnother({"/a.nzb"}), platform::SingleInstance::HandedOver);
    EXPECT_TRUE(waitUntil([&] { return received.size() == 3; }));
}

TEST(SingleInstance, ASocketLeftByACopyThatDiedIsTakenOver)
{
    const QString path = platform::SingleInstance::socketPathFor(dataFolder());
    EXPECT_NE(path, platform::SingleInstance::socketPathFor(testHome() + "/other/Quorvane-64"));
    // What a killed copy leaves behind: a socket file that nobody listens on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    ASSERT_LT(static_cast<size_t>(name.size()), sizeof address.sun_path);
    std::copy(name.begin(), name.end(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(path));

    platform::SingleInstance first(dataFolder());
    EXPECT_EQ(first.start({}), platform::SingleInstance::Running);
    EXPECT_EQ(startAnother({}), platform::SingleInstance::HandedOver);
}

// A start that died while it held the start lock must not hold up the next
// one, nor leave it running without the lock.
TEST(SingleInstance, AStartLockLeftByAStartThatDiedIsTakenOverAtOnce)
{
    // What a start writes into its lock, with a process that has ended.
    QProcess ended;
    ended.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    ASSERT_TRUE(ended.waitForFinished(10000));
    const QByteArray deadPid = ended.readAllStandardOutput().trimmed();
    ASSERT_FALSE(deadPid.isEmpty());
    const QString probe = testHome() + QStringLiteral("/probe.lock");
    QByteArray written;
    {
        QLockFile lock(probe);
        ASSERT_TRUE(lock.tryLock(0));
        QFile f(probe);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        written = f.readAll();
    }
    const QByteArray ownPid = QByteArray::number(QCoreApplication::applicationPid());
    ASSERT_TRUE(written.startsWith(ownPid + '\n'));
    const QByteArray ofDeadProcess = deadPid + written.mid(ownPid.size());

    const struct {
        const char* name;
        QByteArray contents;
    } cases[] = {
        {"left empty by a crash", QByteArray()},
        {"garbled", QByteArray("\x01\x02not a lock")},
        {"of a process that has ended", ofDeadProcess},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString socket = platform::SingleInstance::socketPathFor(dataFolder());
        ASSERT_FALSE(socket.isEmpty());
        const QString lockPath = socket + QStringLiteral(".lock");
        {
            QFile f(lockPath);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.contents);
        }
        QElapsedTimer took;
        took.start();
        {
            platform::SingleInstance first(dataFolder());
            EXPECT_EQ(first.start({}), platform::SingleInstance::Running);
            // A start waits up to twenty seconds for a live holder.
            EXPECT_LT(took.elapsed(), 10000);
            EXPECT_FALSE(QFileInfo::exists(lockPath)) << "the lock is released once the start is made";
            EXPECT_EQ(startAnother({}), platform::SingleInstance::HandedOver);
        }
    }
}

// The socket is reached by path: whoever controls its folder can answer in
// the running copy's place. It lives only in a folder of the user's alone,
// on a path short enough for a socket address.
TEST(SingleInstance, TheSocketLivesOnlyInAPrivateFolderOfTheUser)
{
    const QString base = testHome() + QStringLiteral("/run");
    const QString longRuntime = base + QStringLiteral("/") + QString(90, QLatin1Char('r'));
    const bool root = ::geteuid() == 0;
    const struct {
        const char* name;
        std::function<QString()> runtime;  // prepares the runtime folder; null: none is named
        std::function<void()> prepare;     // anything else
        Outcome outcome;
        std::function<QString()> expectedFolder;  // empty: somewhere private, outside the runtime folder
    } cases[] = {
        {"no runtime folder", [] { return QString(); }, [] {}, Outcome::Running, ownFolder},
        {"private runtime folder", [&] { return makeFolder(base + "/private", 0700); }, [] {}, Outcome::Running,
         [&] { return base + "/private"; }},
        {"runtime folder open to others", [&] { return makeFolder(base + "/open", 0755); }, [] {}, Outcome::Running,
         ownFolder},
        {"runtime folder open to the group", [&] { return makeFolder(base + "/group", 0770); }, [] {},
         Outcome::Running, ownFolder},
        {"runtime folder of another user", [&] { return strangersFolder(base + "/stranger"); }, [] {},
         Outcome::Running, ownFolder},
        {"runtime folder too deep for a socket address", [&] { return makeFolder(longRuntime, 0700); }, [] {},
         Outcome::Running, [] { return QString(); }},
        {"own folder left open", [] { return QString(); }, [] { makeFolder(ownFolder(), 0777); }, Outcome::Running,
         ownFolder},
        {"own folder taken by another user", [] { return QString(); },
         [] {
             makeFolder(ownFolder(), 0700);
             ASSERT_EQ(::chown(QFile::encodeName(ownFolder()).constData(), kStranger, kStranger), 0);
         },
         Outcome::Unsafe, [] { return QString(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(base).removeRecursively();
        QDir(ownFolder()).removeRecursively();
        const bool stranger = QByteArray(c.name).contains("another user");
        if (stranger && !root && c.outcome == Outcome::Unsafe) {
            std::printf("skipped \"%s\": only root can give a folder away\n", c.name);
            continue;
        }
        const QString runtime = c.runtime();
        if (stranger && c.outcome == Outcome::Running && runtime.isEmpty()) {
            std::printf("skipped \"%s\": no folder of another user to try\n", c.name);
            continue;
        }
        c.prepare();
        RuntimeFolder session(runtime);
        auto first = std::make_unique<platform::SingleInstance>(dataFolder());
        ASSERT_EQ(first->start({}), c.outcome);
        if (c.outcome != Outcome::Running) {
            EXPECT_FALSE(QFileInfo::exists(first->socketPath()) && !first->socketPath().isEmpty());
            continue;
        }
        const QString path = first->socketPath();
        EXPECT_LT(QFile::encodeName(path).size(), 108) << path.toStdString();
        EXPECT_TRUE(isUsersOwnPrivateFolder(folderOf(path))) << path.toStdString();
        const QString expected = c.expectedFolder();
        if (!expected.isEmpty()) {
            EXPECT_EQ(folderOf(path).toStdString(), expected.toStdString());
        } else if (!runtime.isEmpty()) {
            EXPECT_FALSE(path.startsWith(runtime + "/")) << path.toStdString();
        }
        EXPECT_EQ(platform::SingleInstance::socketPathFor(dataFolder()).toStdString(), path.toStdString());
        EXPECT_EQ(startAnother({"/a.nzb"}), Outcome::HandedOver);
        first.reset();
        if (!path.startsWith(testHome()))
            QDir(folderOf(path)).removeRecursively();
    }
}

// A socket path too long for the runtime folder goes to a short folder whose
// name cannot be guessed; later starts find it again, but only while it is
// still the user's own and private.
TEST(SingleInstance, TheShortFolderIsFoundAgainOnlyWhileItIsPrivate)
{
    const QString runtime = makeFolder(testHome() + "/run/" + QString(100, QLatin1Char('r')), 0700);
    RuntimeFolder session(runtime);
    QString firstPath;
    {
        platform::SingleInstance first(dataFolder());
        ASSERT_EQ(first.start({}), Outcome::Running);
        firstPath = first.socketPath();
    }
    const QString shortFolder = folderOf(firstPath);
    ASSERT_TRUE(isUsersOwnPrivateFolder(shortFolder));
    {
        platform::SingleInstance again(dataFolder());
        ASSERT_EQ(again.start({}), Outcome::Running);
        EXPECT_EQ(again.socketPath().toStdString(), firstPath.toStdString());
    }
    // Opened to others (or taken by someone else after a clean-up of the
    // temporary folder): no longer trusted.
    ::chmod(QFile::encodeName(shortFolder).constData(), 0755);
    {
        platform::SingleInstance again(dataFolder());
        ASSERT_EQ(again.start({}), Outcome::Running);
        EXPECT_NE(folderOf(again.socketPath()).toStdString(), shortFolder.toStdString());
        EXPECT_TRUE(isUsersOwnPrivateFolder(folderOf(again.socketPath())));
        EXPECT_EQ(startAnother({}), Outcome::HandedOver);
        QDir(folderOf(again.socketPath())).removeRecursively();
    }
    QDir(shortFolder).removeRecursively();
}

// Junk from the socket is dropped before anything is made for it: a list
// count is never taken at its word.
TEST(SingleInstance, JunkHandOversAreDroppedWithoutReservingWhatTheyClaim)
{
    platform::SingleInstance first(dataFolder());
    ASSERT_EQ(first.start({}), Outcome::Running);
    QList<QStringList> received;
    QObject::connect(&first, &platform::SingleInstance::documentsReceived,
                     [&](const QStringList& d) { received << d; });

    constexpr quint32 magic = 0x51563634;
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"count of two thousand million", framed(handOverMessage(magic, 0x7fffffff, {"/a.nzb"}))},
        {"count of fifty million", framed(handOverMessage(magic, 50000000, {"/a.nzb"}))},
        {"count beyond the entries", framed(handOverMessage(magic, 3, {"/a.nzb", "/b.nzb"}))},
        {"entry of an odd length", framed(handOverMessage(magic, 1, {}, QByteArray("\x00\x00\x00\x03xyz", 7)))},
        {"entry longer than the message", framed(handOverMessage(magic, 1, {}, QByteArray("\x10\x00\x00\x00xy", 6)))},
        {"bytes after the list", framed(handOverMessage(magic, 1, {"/a.nzb"}, "more"))},
        {"wrong magic word", framed(handOverMessage(0x12345678, 1, {"/a.nzb"}))},
        {"frame of a gigabyte", QByteArray("\x40\x00\x00\x00", 4) + handOverMessage(magic, 1, {"/a.nzb"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = peakVirtualKb();
        QLocalSocket junk;
        junk.connectToServer(first.socketPath());
        ASSERT_TRUE(junk.waitForConnected(2000));
        junk.write(c.bytes);
        junk.flush();
        EXPECT_TRUE(waitUntil([&] {
            junk.waitForReadyRead(0);
            return junk.state() == QLocalSocket::UnconnectedState;
        })) << "the copy keeps a junk caller";
        EXPECT_TRUE(junk.readAll().isEmpty()) << "junk is answered";
        EXPECT_LT(peakVirtualKb() - before, 256 * 1024) << "room reserved for a count nobody sent";
    }
    runEventsFor(50);
    EXPECT_TRUE(received.isEmpty());
    EXPECT_EQ(startAnother({"/a.nzb"}), Outcome::HandedOver);
    EXPECT_TRUE(waitUntil([&] { return received.size() == 1; }));
}

// A copy that has begun to quit would never open what it is handed: it says
// so, and the later start waits for it to end and runs in its place.
TEST(SingleInstance, AHandOverDuringTheQuitIsRefusedAndTheLaterStartRunsItself)
{
    auto first = std::make_unique<platform::SingleInstance>(dataFolder());
    ASSERT_EQ(first->start({}), Outcome::Running);
    const QString path = first->socketPath();
    int asked = 0;
    first->setAccepting([&] {
        ++asked;
        return false;
    });
    QList<QStringList> received;
    QObject::connect(first.get(), &platform::SingleInstance::documentsReceived,
                     [&](const QStringList& d) { received << d; });

    // The quitting copy does not end in time: the later start says so.
    EXPECT_EQ(AnotherStart({"/a.nzb"}, 300).outcome(), Outcome::Refused);
    EXPECT_GE(asked, 1);

    // It ends while the later start waits: that start becomes the running copy.
    const int before = asked;
    AnotherStart later({"/b.nzb"});
    ASSERT_TRUE(waitUntil([&] { return asked > before; }));
    first.reset();
    EXPECT_EQ(later.outcome(), Outcome::Running);
    EXPECT_EQ(later.path().toStdString(), path.toStdString());
    runEventsFor(50);
    EXPECT_TRUE(received.isEmpty()) << "a quitting copy took documents";

    // A copy that is not quitting takes them as before.
    platform::SingleInstance running(dataFolder());
    ASSERT_EQ(running.start({}), Outcome::Running);
    bool quitting = false;
    running.setAccepting([&] { return !quitting; });
    EXPECT_EQ(startAnother({"/c.nzb"}), Outcome::HandedOver);
    quitting = true;
    EXPECT_EQ(AnotherStart({"/d.nzb"}, 300).outcome(), Outcome::Refused);
}

namespace {

// Runs body in a child process whose socket credentials are another user's
// while it can still reach this user's folders; its exit status.
int asStranger(const std::function<int()>& body, const std::function<void()>& whileItRuns = {})
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(30);
        ::_exit(body());
    }
    if (whileItRuns)
        whileItRuns();
    int status = 0;
    waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 40000);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

sockaddr_un addressOf(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::copy(name.begin(), name.end(), address.sun_path);
    return address;
}

}  // namespace

// Both ends check who the other is: a copy of another user neither takes
// nor is given documents.
TEST(SingleInstance, AnotherUsersProcessIsRefusedAtBothEnds)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can act as another user";

    // A stranger's hand-over to the running copy.
    {
        platform::SingleInstance first(dataFolder());
        ASSERT_EQ(first.start({}), Outcome::Running);
        QList<QStringList> received;
        QObject::connect(&first, &platform::SingleInstance::documentsReceived,
                         [&](const QStringList& d) { received << d; });
        const sockaddr_un address = addressOf(first.socketPath());
        const QByteArray message = framed(handOverMessage(0x51563634, 1, {"/planted.nzb"}));
        const int status = asStranger([&] {
            if (::seteuid(kStranger) != 0)
                return 90;
            ::setfsuid(0);  // the socket sees the stranger; the folders still let it through
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                return 91;
            if (::write(fd, message.constData(), message.size()) != message.size())
                return 92;
            char answer = 0;
            return ::read(fd, &answer, 1) == 1 ? 1 : 0;
        });
        EXPECT_EQ(status, 0) << "the stranger got an answer";
        runEventsFor(50);
        EXPECT_TRUE(received.isEmpty());
        EXPECT_EQ(startAnother({"/own.nzb"}), Outcome::HandedOver);
    }

    // A stranger listening where the running copy would be.
    const QString path = platform::SingleInstance::socketPathFor(dataFolder());
    ASSERT_FALSE(path.isEmpty());
    const sockaddr_un address = addressOf(path);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const int status = asStranger(
        [&] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                return 91;
            if (::seteuid(kStranger) != 0 || ::listen(fd, 4) != 0)
                return 90;
            if (::write(ready[1], "r", 1) != 1)
                return 92;
            const int caller = ::accept(fd, nullptr, nullptr);
            char buffer[64];
            return ::read(caller, buffer, sizeof buffer) == 0 ? 0 : 1;
        },
        [&] {
            ::close(ready[1]);
            char r = 0;
            ASSERT_EQ(::read(ready[0], &r, 1), 1);
            platform::SingleInstance second(dataFolder());
            EXPECT_EQ(second.start({"/secret.nzb"}), Outcome::Unsafe);
        });
    ::close(ready[0]);
    EXPECT_EQ(status, 0) << "documents went to a stranger";
    QFile::remove(path);
}
