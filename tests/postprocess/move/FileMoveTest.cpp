#include "platform/FileMove.h"
#include "support/Recorders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utime.h>

namespace {

using platform::FileMove::moveInto;

QByteArray content(int size, char seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>(seed + i * 7 + i / 251);
    return data;
}

void write(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(data), data.size());
}

QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every entry of a folder, hidden ones included.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A Downloads folder and a job folder in the test's home.
struct Folders {
    Folders()
    {
        from = testHome() + "/downloads";
        to = testHome() + "/job";
        QDir().mkpath(from);
        QDir().mkpath(to);
    }
    QString from, to;
};

// Stands for a job folder on another file system: every first rename fails
// as the kernel fails a rename across devices.
struct OtherFileSystem {
    explicit OtherFileSystem(bool on)
    {
        if (on)
            platform::FileMove::setRenameHook([this](const QString&, const QString&) {
                ++renames;
                return EXDEV;
            });
    }
    ~OtherFileSystem() { platform::FileMove::setRenameHook(nullptr); }
    int renames = 0;
};

}  // namespace

TEST(FileMove, NamesThatLeaveTheFolderAreRefused)
{
    using platform::FileMove::childPath;
    EXPECT_EQ(childPath("/d", "a.rar"), QString("/d/a.rar"));
    EXPECT_EQ(childPath("/d", "..a"), QString("/d/..a"));
    for (const QString& bad : {QString(), QString("."), QString(".."), QString("../x"), QString("a/b"), QString("/etc"),
                               QString("a") + QChar(0) + "b"})
        EXPECT_FALSE(childPath("/d", bad).has_value()) << bad.toStdString();
}

// Within one file system and across (copy, then remove): the file arrives
// whole with its mode and time, the source is gone, nothing else is left.
TEST(FileMove, MovesAFileWithinAndAcrossFileSystems)
{
    for (bool across : {false, true}) {
        SCOPED_TRACE(across ? "across" : "within");
        Folders f;
        OtherFileSystem other(across);
        const QString source = f.from + "/big file.r00";
        const QByteArray data = content(700 * 1024 + 13, across ? 'x' : 'y');  // several copy buffers
        write(source, data);
        ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0640), 0);
        struct utimbuf times {1000000000, 1000000000};
        ASSERT_EQ(::utime(QFile::encodeName(source).constData(), &times), 0);

        EXPECT_EQ(moveInto(source, f.to), 0);
        EXPECT_FALSE(QFileInfo::exists(source));
        EXPECT_EQ(read(f.to + "/big file.r00"), data);
        EXPECT_EQ(entries(f.to), QStringList{"big file.r00"});
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(f.to + "/big file.r00").constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(st.st_mtime, 1000000000);
        EXPECT_EQ(other.renames, across ? 1 : 0);
        QDir(f.to).removeRecursively();
        QDir(f.from).removeRecursively();
    }
}

// A name already taken in the job folder (a file, or a link to nowhere)
// is never replaced; the source stays.
TEST(FileMove, NeverReplacesWhatIsInTheFolder)
{
    for (bool across : {false, true}) {
        for (bool danglingLink : {false, true}) {
            SCOPED_TRACE(testing::Message() << across << danglingLink);
            Folders f;
            OtherFileSystem other(across);
            write(f.from + "/a.nfo", "new");
            if (danglingLink)
                ASSERT_TRUE(QFile::link(f.to + "/nowhere", f.to + "/a.nfo"));
            else
                write(f.to + "/a.nfo", "the user's own");
            EXPECT_EQ(moveInto(f.from + "/a.nfo", f.to), EEXIST);
            EXPECT_EQ(read(f.from + "/a.nfo"), "new");
            if (!danglingLink) {
                EXPECT_EQ(read(f.to + "/a.nfo"), "the user's own");
            }
            EXPECT_EQ(entries(f.to), QStringList{"a.nfo"});
            QDir(f.to).removeRecursively();
            QDir(f.from).removeRecursively();
        }
    }
}

// A copy that fails part way (the file-size limit stands for a full disk)
// leaves the source whole and no file, whole or partial, in the folder.
TEST(FileMove, FailedCopyLeavesTheSourceAndNoTrace)
{
    Folders f;
    OtherFileSystem other(true);
    const QByteArray data = content(600 * 1024, 'q');
    write(f.from + "/x.r01", data);

    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 300 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int code = moveInto(f.from + "/x.r01", f.to);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);

    EXPECT_EQ(code, EFBIG);
    EXPECT_EQ(read(f.from + "/x.r01"), data);
    EXPECT_TRUE(entries(f.to).isEmpty()) << entries(f.to).join(", ").toStdString();
}

TEST(FileMove, StoppedCopyAndOtherRefusalsLeaveTheSource)
{
    Folders f;
    write(f.from + "/s.bin", "data");
    QDir().mkpath(f.from + "/folder");
    write(f.from + "/folder/inner", "in");
    {
        OtherFileSystem other(true);
        const std::atomic<bool> stop{true};
        EXPECT_EQ(moveInto(f.from + "/s.bin", f.to, &stop), ECANCELED);
        // Folders are not carried across file systems.
        EXPECT_EQ(moveInto(f.from + "/folder", f.to), EXDEV);
        EXPECT_EQ(moveInto(f.from + "/gone.bin", f.to), ENOENT);
    }
    EXPECT_EQ(read(f.from + "/s.bin"), "data");
    EXPECT_EQ(read(f.from + "/folder/inner"), "in");
    EXPECT_TRUE(entries(f.to).isEmpty());
    EXPECT_EQ(moveInto(f.from + "/gone.bin", f.to), ENOENT);
    EXPECT_EQ(moveInto(f.from + "/s.bin", f.to + "/no-such-folder"), ENOENT);
    EXPECT_EQ(read(f.from + "/s.bin"), "data");
    // Within one file system a folder moves like a file.
    EXPECT_EQ(moveInto(f.from + "/folder", f.to), 0);
    EXPECT_EQ(read(f.to + "/folder/inner"), "in");
}

// A real second file system, where the machine has one at hand.
TEST(FileMove, MovesOntoAnotherMountedFileSystem)
{
    struct stat home {}, shm {};
    if (::stat(QFile::encodeName(testHome()).constData(), &home) != 0 || ::stat("/dev/shm", &shm) != 0
        || home.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system";
    QTemporaryDir target("/dev/shm/qv-move-test-XXXXXX");
    ASSERT_TRUE(target.isValid());
    Folders f;
    const QByteArray data = content(100000, 'm');
    write(f.from + "/m.bin", data);
    EXPECT_EQ(moveInto(f.from + "/m.bin", target.path()), 0);
    EXPECT_FALSE(QFileInfo::exists(f.from + "/m.bin"));
    EXPECT_EQ(read(target.path() + "/m.bin"), data);
    EXPECT_EQ(entries(target.path()), QStringList{"m.bin"});
}

// Across file systems the copy's name is flushed in its folder before the
// source goes, so a power cut never leaves neither; a flush that fails
// takes the copy back and keeps the source.
TEST(FileMove, TheCopyReachesTheDiskBeforeTheSourceGoes)
{
    for (int failure : {0, EIO}) {
        SCOPED_TRACE(failure);
        Folders f;
        OtherFileSystem other(true);
        const QString source = f.from + "/f.r02";
        const QByteArray data = content(300 * 1024, 'f');
        write(source, data);
        struct Seen {
            QString folder;
            bool sourceThere;
            QByteArray copy;
        };
        std::vector<Seen> seen;
        platform::FileMove::setFlushHook([&](const QString& folder) {
            seen.push_back({folder, QFileInfo::exists(source), read(f.to + "/f.r02")});
            return failure;
        });
        const int code = moveInto(source, f.to);
        platform::FileMove::setFlushHook(nullptr);

        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].folder, f.to);
        EXPECT_TRUE(seen[0].sourceThere);
        EXPECT_EQ(seen[0].copy, data);
        EXPECT_EQ(code, failure);
        if (failure == 0) {
            EXPECT_FALSE(QFileInfo::exists(source));
            EXPECT_EQ(read(f.to + "/f.r02"), data);
        } else {
            EXPECT_EQ(read(source), data);
            EXPECT_TRUE(entries(f.to).isEmpty()) << entries(f.to).join(", ").toStdString();
        }
        QDir(f.to).removeRecursively();
        QDir(f.from).removeRecursively();
    }
}
