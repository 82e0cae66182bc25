// What a decode cut short leaves of the decoders' temporary files is
// removed when decoders next open, and nothing else: never a file of
// another name, a name the queue holds, or the files of a decoder at work.

#include "DecodeFixtures.h"

#include "core/NzbMode.h"
#include "core/Task.h"
#include "decode/LeftOverTemps.h"

#include <QDir>

namespace {

using HeldDecoder = fx::HeldDecoder<false>;

QStringList namesIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

}  // namespace

TEST(LeftOverTemps, OnlyTheNamesDecodersMake)
{
    const std::vector<std::pair<QString, std::optional<qint64>>> parts{
        {"DecoderTemp1.txt", 1},
        {"QVRA-temp-1.txt", 1},
        {"DecoderTemp12.txt", 12},
        {"QVRA-temp-7.txt", 7},
        {"DecoderTemp.txt", std::nullopt},
        {"DecoderTemp01.txt", std::nullopt},
        {"DecoderTemp1.txt.bak", std::nullopt},
        {"decodertemp1.txt", std::nullopt},
        {"DecoderTemp1.TXT", std::nullopt},
        {"My DecoderTemp1.txt", std::nullopt},
        {"DecoderTemp1.txt-p00001.txt", std::nullopt},
        {"DecoderTemp 1.txt", std::nullopt},
        {"QVRA-temp-x.txt", std::nullopt},
    };
    for (const auto& [name, id] : parts)
        EXPECT_EQ(decode::DecoderTempId(name), id) << name.toStdString();

    for (const char* name : {".QV-incoming-a1B2c3", ".QV-incoming-ZZZZZZ"})
        EXPECT_TRUE(decode::IsIncomingCopyName(name)) << name;
    for (const char* name : {".QV-incoming-a1B2c", ".QV-incoming-a1B2c3.bin", ".QV-incoming-a1 2c3", "QV-incoming-a1B2c3",
                             ".qv-incoming-a1B2c3", ".qv-move-a1B2c3"})
        EXPECT_FALSE(decode::IsIncomingCopyName(name)) << name;
}

// Killed after the decoded file was placed and before the joined file
// went: the next start finishes the file from its note, without a decode,
// and the decoders that open then remove the joined file. Other runs cut
// short left the pair of a decoder deleted since, and a copy that never
// reached its name; files of other names stay.
TEST_F(DecodeTest, TheNextStartRemovesWhatADecodeCutShortLeftInTheFolders)
{
    const qint64 nzb = addNzb("n.nzb");
    addFile(nzb, "obf.bin", segments(3, "o", 20000));
    addFile(nzb, "DecoderTemp5.txt", segments(1, "q"));  // a queued file of that very name
    const QByteArray data = fx::randomBytes(50000, 31);
    const std::vector<QByteArray> articles = fx::yencArticles(data, 3, "holiday.bin");
    writeParts("obf.bin", articles);
    queue()->DecodeStack.push_front("3-obf.bin");
    Decoder* d = startedDecoder();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(cycle(d, false));
    const QString joined = d->JoinedFile();
    {
        // The kill: the hand-over never reaches the queue.
        std::lock_guard<std::mutex> lock(d->fieldsLock);
        ASSERT_TRUE(d->CallQueueFileDone);
        d->CallQueueFileDone = false;
    }
    // As the cut left them: the file under its queue name, the joined file
    // and every part file still there.
    ASSERT_TRUE(QFile::rename(downloads("holiday.bin"), downloads("obf.bin")));
    writeParts("obf.bin", articles);
    touch(joined, articles[0] + articles[1] + articles[2]);
    ASSERT_EQ(fileRow("obf.bin").text("Path"), QFileInfo(downloads("holiday.bin")).absoluteFilePath());

    const QString parts = Code::fParts.get();
    const QStringList removedParts{"DecoderTemp1.txt", "DecoderTemp7.txt", "QVRA-temp-1.txt", "QVRA-temp-7.txt"};
    const QStringList keptParts{"DecoderTemp01.txt",   "DecoderTemp1.txt.bak", "DecoderTemp5.txt",
                                "DecoderTemp8.txt",    "My DecoderTemp1.txt",  "decodertemp2.txt",
                                "other.bin-p00001.txt"};
    for (const QString& name : removedParts + keptParts)
        if (name != "DecoderTemp1.txt" && name != "DecoderTemp8.txt")
            touch(parts + "/" + name, "left");
    QDir().mkpath(parts + "/DecoderTemp8.txt");  // a folder, not a decoder's file
    const QStringList removedDownloads{".QV-incoming-a1B2c3"};
    const QStringList keptDownloads{".QV-incoming-a1B2c", "notes.QV-incoming-a1B2c3"};
    for (const QString& name : removedDownloads + keptDownloads)
        touch(downloads(name), "left");

    // The program ends and starts again.
    for (Decoder* w : fx::windowsOf<Decoder>())
        delete w;
    delete Queue::existing();
    ASSERT_TRUE(QTest::qWaitFor([] { return !Concat::AnyAlive(); }, 10000));
    startApp();
    startDebugLog();
    Code::ParJobRunning = true;
    Code::ExitWelcomeMode();
    queue()->tGui_Action();  // the queue's first interface tick

    EXPECT_EQ(fx::readFile(downloads("holiday.bin")), data);
    EXPECT_EQ(fileRow("holiday.bin").text("MD5hash16"), fx::valueOf(data));
    QStringList kept = keptParts;
    kept.sort();
    EXPECT_EQ(namesIn(parts), kept);
    for (const QString& name : keptParts) {
        if (name == "DecoderTemp8.txt")
            continue;
        EXPECT_EQ(fx::readFile(parts + "/" + name), "left") << name.toStdString();
    }
    QStringList downloaded = keptDownloads + QStringList{"holiday.bin"};
    downloaded.sort();
    EXPECT_EQ(namesIn(Code::fDownloads.get()), downloaded);
    EXPECT_TRUE(debugLog().contains("Decoder1.Init: Removed a temporary file of a decode cut short: " + joined));
}

// A decoder opening while another works: the working decoder's files are
// in use and stay, and so does a copy on its way to its name, which names
// no decoder. Once no decoder works, the next window to open removes them.
TEST_F(DecodeTest, TheFilesOfADecoderAtWorkStay)
{
    useDownloadsFolder();
    queue();
    auto* busy = fx::openDecoder<HeldDecoder>(1);
    busy->pbStart_Action();
    queue()->DecodeStack.push_front("1-big.bin");
    busy->tWatch_Action();
    ASSERT_TRUE(QTest::qWaitFor([busy] { return busy->entered.load(); }, 10000));

    const QString parts = Code::fParts.get();
    for (const char* name : {"DecoderTemp1.txt", "QVRA-temp-1.txt", "DecoderTemp2.txt", "QVRA-temp-3.txt"})
        touch(parts + "/" + name, "in work");
    touch(downloads(".QV-incoming-Ab12Cd"), "on its way");

    fx::openDecoder<Decoder>(2);
    EXPECT_EQ(namesIn(parts), (QStringList{"DecoderTemp1.txt", "QVRA-temp-1.txt"}));
    EXPECT_TRUE(QFile::exists(downloads(".QV-incoming-Ab12Cd")));

    busy->release = true;
    ASSERT_TRUE(QTest::qWaitFor([busy] { return busy->ThreadFlag.load() && !Concat::AnyAlive(); }, 10000));
    fx::openDecoder<Decoder>(3);
    EXPECT_TRUE(namesIn(parts).isEmpty());
    EXPECT_FALSE(QFile::exists(downloads(".QV-incoming-Ab12Cd")));
}
