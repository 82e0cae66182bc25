// The cache of part-file heads: an entry stands only for the file it was
// read from, and a cache file that cannot be trusted whole gives nothing.

#include "app/App.h"
#include "core/Code.h"
#include "queue/PartHeadCache.h"
#include "support/AppFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <zlib.h>

#include <cstring>

namespace {

PartHeadCache::Identity identityOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return PartHeadCache::IdentityOf(st).value_or(PartHeadCache::Identity {});
}

PartFile::Named named(const QByteArray& status, const QByteArray& header)
{
    PartFile::Named n;
    n.status = status;
    n.header = header;
    return n;
}

class PartHeadCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        startApp();
        path = PartHeadCache::Path();
        ASSERT_FALSE(path.isEmpty());
        for (const char* name : {"a-p00001.txt", "b-p00001.txt"}) {
            QFile f(Code::fParts.get() + QLatin1Char('/') + QLatin1String(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("220 0 <x> article\r\n\r\nbody");
        }
        a = identityOf(Code::fParts.get() + QStringLiteral("/a-p00001.txt"));
        b = identityOf(Code::fParts.get() + QStringLiteral("/b-p00001.txt"));
        ASSERT_TRUE(PartHeadCache::Cache::Write(path, {{&a, &aNamed}, {&b, &bNamed}}));
    }

    QString path;
    PartHeadCache::Identity a, b;
    const PartFile::Named aNamed = named("a1@x", "a1@x");
    const PartFile::Named bNamed = named("", "b1@x");
};

TEST_F(PartHeadCacheTest, AnEntryStandsOnlyForTheFileItWasReadFrom)
{
    const PartHeadCache::Cache cache = PartHeadCache::Cache::Read(path);
    ASSERT_EQ(cache.size(), 2u);
    const auto foundA = cache.find(a);
    ASSERT_TRUE(foundA);
    EXPECT_EQ(foundA->status, "a1@x");
    EXPECT_EQ(foundA->header, "a1@x");
    const auto foundB = cache.find(b);
    ASSERT_TRUE(foundB);
    EXPECT_EQ(foundB->status, "");
    EXPECT_EQ(foundB->header, "b1@x");

    // Any other size, time, inode or device is another file.
    auto changed = [&](auto edit) {
        PartHeadCache::Identity other = a;
        edit(other);
        return cache.find(other).has_value();
    };
    EXPECT_FALSE(changed([](auto& i) { i.size += 1; }));
    EXPECT_FALSE(changed([](auto& i) { i.modified += 1; }));
    EXPECT_FALSE(changed([](auto& i) { i.changed += 1; }));
    EXPECT_FALSE(changed([](auto& i) { i.inode += 1000003; }));
    EXPECT_FALSE(changed([](auto& i) { i.device += 1; }));

    // Only a file whose times lie seconds back may be kept.
    const qint64 now = PartHeadCache::Now();
    PartHeadCache::Identity fresh = a;
    fresh.changed = fresh.modified = now - 1'000'000'000;
    EXPECT_FALSE(PartHeadCache::Settled(fresh, now));
    fresh.changed = fresh.modified = now - 4'000'000'000;
    EXPECT_TRUE(PartHeadCache::Settled(fresh, now));
    fresh.modified = now + 1'000'000'000;  // a time ahead of the clock
    EXPECT_FALSE(PartHeadCache::Settled(fresh, now));
    fresh.modified = now - 4'000'000'000;
    fresh.changed = 0;
    EXPECT_FALSE(PartHeadCache::Settled(fresh, now));
}

TEST_F(PartHeadCacheTest, ACacheFileThatCannotBeTrustedWholeGivesNothing)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();
    auto readAs = [&](const QByteArray& bytes) {
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        return PartHeadCache::Cache::Read(path).size();
    };
    // With the check sum made to match again: what the layout itself must
    // refuse, without reading past the file.
    auto resealed = [](QByteArray bytes) {
        const qsizetype body = bytes.size() - 4;
        const quint32 crc = quint32(crc32(0L, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(body)));
        std::memcpy(bytes.data() + body, &crc, 4);
        return bytes;
    };
    EXPECT_EQ(readAs(good), 2u);
    EXPECT_EQ(readAs(QByteArray()), 0u);
    // Nothing but a plain file is read, and nothing waits on what is put in
    // its place.
    QFile::remove(path);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_EQ(PartHeadCache::Cache::Read(path).size(), 0u);
    QFile::remove(path);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
    EXPECT_EQ(PartHeadCache::Cache::Read(path).size(), 0u);
    QFile::remove(path);
    EXPECT_EQ(readAs(good.left(good.size() - 1)), 0u);
    EXPECT_EQ(readAs(good + "x"), 0u);
    for (qsizetype at = 0; at < good.size() - 4; ++at) {
        QByteArray flipped = good;
        flipped[at] = char(flipped[at] ^ 0x5a);
        EXPECT_EQ(readAs(flipped), 0u) << "byte " << at;
        // Sealed again, a changed byte may leave a sound file (a time, a
        // text); a layout it breaks must never be read past its end.
        const size_t n = readAs(resealed(flipped));
        EXPECT_TRUE(n == 0u || n == 2u) << "byte " << at;
    }
}

TEST_F(PartHeadCacheTest, EntriesOfAnotherRunStandOnlyOnceAQuitBroughtThemToDisk)
{
    PartHeadCache::Run later = PartHeadCache::ThisRun();
    ASSERT_FALSE(later.boot.isEmpty());
    later.boot[0] = later.boot[0] == 'a' ? 'b' : 'a';  // after a restart of the machine
    EXPECT_EQ(PartHeadCache::Cache::Read(path).size(), 2u);
    EXPECT_EQ(PartHeadCache::Cache::Read(path, later).size(), 0u);

    // The program's quit syncs the Parts folder's disk and marks them.
    App::instance()->Quit(0);
    EXPECT_TRUE(QFile::exists(path + ".synced"));
    EXPECT_EQ(PartHeadCache::Cache::Read(path, later).size(), 2u);

    // Written again after that quit: not on the disk until the next one.
    ASSERT_TRUE(PartHeadCache::Cache::Write(path, {{&a, &aNamed}}));
    EXPECT_EQ(PartHeadCache::Cache::Read(path, later).size(), 0u);
    EXPECT_EQ(PartHeadCache::Cache::Read(path).size(), 1u);

    // Nor does a marker left as a pipe hold anything up.
    QFile::remove(path + ".synced");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path + ".synced").constData(), 0600), 0);
    EXPECT_EQ(PartHeadCache::Cache::Read(path, later).size(), 0u);
    QFile::remove(path + ".synced");

    // Entries written in another run are never marked by this one.
    ASSERT_TRUE(PartHeadCache::Cache::Write(path, {{&a, &aNamed}}, later));
    PartHeadCache::BringToDisk();
    EXPECT_EQ(PartHeadCache::Cache::Read(path).size(), 0u);
}

}  // namespace

// A clock set back could give a file made since the very times of an
// earlier one: the cache then stands for nothing.
TEST_F(PartHeadCacheTest, AClockSetBackVoidsTheCache)
{
    const PartHeadCache::Run written = PartHeadCache::ThisRun();
    ASSERT_TRUE(PartHeadCache::Cache::Write(path, {{&a, &aNamed}, {&b, &bNamed}}, written));
    struct Case {
        const char* what;
        qint64 nowBy;     // the wall clock moved by, since the write
        qint64 offsetBy;  // the wall clock less the time since the boot, moved by
        size_t entries;
    };
    const qint64 second = 1'000'000'000;
    const std::vector<Case> cases{
        {"time gone on", 60 * second, 0, 2},
        {"set forward", 3600 * second, 3540 * second, 2},
        {"a slow correction back", 60 * second, -second / 2, 2},
        {"set back past the write", -2 * second, -2 * second, 0},
        {"set back, then on past the write", 60 * second, -30 * second, 0},
    };
    for (const Case& c : cases) {
        PartHeadCache::Run now = written;
        now.now += c.nowBy;
        now.clockOffset += c.offsetBy;
        EXPECT_EQ(PartHeadCache::Cache::Read(path, now).size(), c.entries) << c.what;
    }

    // Nor does the quit mark entries written before the clock was set back:
    // a later boot could not tell.
    PartHeadCache::Run ahead = written;
    ahead.now += 600 * second;
    ahead.clockOffset += 600 * second;
    ASSERT_TRUE(PartHeadCache::Cache::Write(path, {{&a, &aNamed}, {&b, &bNamed}}, ahead));
    PartHeadCache::BringToDisk();
    EXPECT_FALSE(QFile::exists(path + ".synced"));
    PartHeadCache::Run nextBoot = ahead;
    nextBoot.boot[0] = nextBoot.boot[0] == 'a' ? 'b' : 'a';
    EXPECT_EQ(PartHeadCache::Cache::Read(path, nextBoot).size(), 0u);
    // Written with the clock as it is, the same entries are marked.
    ASSERT_TRUE(PartHeadCache::Cache::Write(path, {{&a, &aNamed}, {&b, &bNamed}}));
    PartHeadCache::BringToDisk();
    EXPECT_TRUE(QFile::exists(path + ".synced"));
}
