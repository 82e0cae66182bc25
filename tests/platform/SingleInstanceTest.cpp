#include "platform/SingleInstance.h"

#include "support/Recorders.h"
#include "support/Wait.h"

#include <QFileInfo>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString dataFolder() { return testHome() + QStringLiteral("/.local/share/Quorvane-64"); }

// A later start, made on a thread of its own: the running copy answers from
// this thread's event loop.
platform::SingleInstance::Outcome startAnother(const QStringList& documents)
{
    std::atomic<bool> done{false};
    platform::SingleInstance::Outcome outcome = platform::SingleInstance::Running;
    std::thread other([&] {
        platform::SingleInstance second(dataFolder());
        outcome = second.start(documents);
        done = true;
    });
    waitUntil([&] { return done.load(); }, 30000);
    other.join();
    return outcome;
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
