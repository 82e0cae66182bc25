// What a decode cut short leaves of a decoder's temporary files is
// removed when that decoder next comes up idle, and nothing else: never a
// file of another name or of another decoder, a name the queue holds, the
// files of a decoder at work, or anything in the Downloads folder.

#include "DecodeFixtures.h"

#include "core/NzbMode.h"
#include "core/Task.h"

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

// Killed after the decoded file was placed and before the joined file
// went: the next start finishes the file from its note, without a decode,
// and decoder 1, coming up idle, removes its own pair. Whatever else looks
// like a decoder's file stays: names of a decoder that does not exist,
// near-misses of decoder 1's names, and hidden copy-like names in the
// Downloads folder, which nothing on record ties to this program.
TEST_F(DecodeTest, TheNextStartRemovesOnlyTheLeftOverTempsOfItsOwnDecoders)
{
    const qint64 nzb = addNzb("n.nzb");
    addFile(nzb, "obf.bin", segments(3, "o", 20000));
    const QByteArray data = fx::randomBytes(50000, 31);
    const std::vector<QByteArray> articles = fx::yencArticles(data, 3, "holiday.bin");
    writeParts("obf.bin", articles);
    queue()->DecodeStack.push_front("3-obf.bin");
    Decoder* d = startedDecoder();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(cycle(d, false));
    const QString joined = d->JoinedFile();
    const QString decoded = d->DecodedFile();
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
    touch(decoded, "half");
    ASSERT_EQ(fileRow("obf.bin").text("Path"), QFileInfo(downloads("holiday.bin")).absoluteFilePath());

    const QString parts = Code::fParts.get();
    const QStringList keptParts{
        "DecoderTemp7.txt",    "QVRA-temp-7.txt",     // no decoder 7
        "DecoderTemp12.txt",   "DecoderTemp01.txt",   "DecoderTemp.txt",      "DecoderTemp1.txt.bak",
        "DecoderTemp1.TXT",    "decodertemp1.txt",    "My DecoderTemp1.txt",  "DecoderTemp 1.txt",
        "QVRA-temp-x.txt",     "other.bin-p00001.txt",
    };
    for (const QString& name : keptParts)
        touch(parts + "/" + name, "left");
    const QStringList keptDownloads{".QV-incoming-AbC123", ".QV-incoming-a1B2c3", "notes.QV-incoming-a1B2c3"};
    for (const QString& name : keptDownloads)
        touch(downloads(name), "the user's");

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
    ASSERT_NE(Decoder::findOpen(1), nullptr);

    EXPECT_EQ(fx::readFile(downloads("holiday.bin")), data);
    EXPECT_EQ(fileRow("holiday.bin").text("MD5hash16"), fx::valueOf(data));
    QStringList kept = keptParts;
    kept.sort();
    EXPECT_EQ(namesIn(parts), kept);
    for (const QString& name : keptParts)
        EXPECT_EQ(fx::readFile(parts + "/" + name), "left") << name.toStdString();
    QStringList downloaded = keptDownloads + QStringList{"holiday.bin"};
    downloaded.sort();
    EXPECT_EQ(namesIn(Code::fDownloads.get()), downloaded);
    for (const QString& name : keptDownloads)
        EXPECT_EQ(fx::readFile(downloads(name)), "the user's") << name.toStdString();
    EXPECT_TRUE(debugLog().contains("Decoder1.Init: Removed a temporary file of a decode cut short: " + joined));
    EXPECT_TRUE(debugLog().contains("Decoder1.Init: Removed a temporary file of a decode cut short: " + decoded));
}

// Decoders coming up while decoder 1 works: each removes its own idle pair
// and nothing of another decoder's, nor its own name when a queued file
// carries it; a window of an ID with no row among the decoders removes
// nothing. The window list opened again while the closed window of ID 1
// still works lists only the open windows and opens a new one of ID 1: that
// one leaves the pair in use; once that work has ended, the next window of
// ID 1 removes it.
TEST_F(DecodeTest, TheFilesOfADecoderAtWorkStay)
{
    useDownloadsFolder();
    conn.exec("INSERT INTO Decoders (ID, Top, Left, Height, Width) VALUES (2, 200, 50, 75, 356), (3, 300, 50, 75, 356)");
    addFile(addNzb("n.nzb"), "QVRA-temp-2.txt", segments(1, "q"));  // a queued file of that very name
    queue();
    auto* busy = fx::openDecoder<HeldDecoder>(1);
    busy->pbStart_Action();
    queue()->DecodeStack.push_front("1-big.bin");
    busy->tWatch_Action();
    ASSERT_TRUE(QTest::qWaitFor([busy] { return busy->entered.load(); }, 10000));

    const QString parts = Code::fParts.get();
    for (const char* name : {"DecoderTemp1.txt", "QVRA-temp-1.txt", "DecoderTemp2.txt", "QVRA-temp-2.txt", "DecoderTemp3.txt",
                             "DecoderTemp4.txt", "QVRA-temp-4.txt"})
        touch(parts + "/" + name, "in work");
    touch(downloads(".QV-incoming-Ab12Cd"), "on its way");

    fx::openDecoder<Decoder>(2);
    fx::openDecoder<Decoder>(4);  // no row
    EXPECT_EQ(namesIn(parts), (QStringList{"DecoderTemp1.txt", "DecoderTemp3.txt", "DecoderTemp4.txt", "QVRA-temp-1.txt",
                                           "QVRA-temp-2.txt", "QVRA-temp-4.txt"}));

    busy->close();  // its worker goes on
    App::instance()->OpenDecoders();
    Decoder* again = Decoder::findOpen(1);
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again, busy);
    ASSERT_NE(Decoder::findOpen(3), nullptr);
    EXPECT_EQ(namesIn(parts),
              (QStringList{"DecoderTemp1.txt", "DecoderTemp4.txt", "QVRA-temp-1.txt", "QVRA-temp-2.txt", "QVRA-temp-4.txt"}));

    busy->release = true;
    ASSERT_TRUE(QTest::qWaitFor([] { return !Concat::AnyAlive(); }, 10000));
    delete again;
    App::instance()->OpenDecoders();
    EXPECT_EQ(namesIn(parts), (QStringList{"DecoderTemp4.txt", "QVRA-temp-2.txt", "QVRA-temp-4.txt"}));
    EXPECT_EQ(fx::readFile(downloads(".QV-incoming-Ab12Cd")), "on its way");
}
