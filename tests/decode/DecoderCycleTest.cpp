// Complete files decoded end to end through a decoder window's cycle: the
// queue's decode list, the watch timer, the Concat worker, the interface
// timer and file completion.

#include "DecodeFixtures.h"

#include "config/settings/Settings.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <functional>

TEST_F(DecodeTest, ASeveralPartYencFileIsDecodedAndHandedToTheQueue)
{
    const qint64 nzb = addNzb("n.nzb");
    addFile(nzb, "obf123.bin", segments(3, "o", 20000));
    Queue* q = queue();
    const QByteArray data = fx::randomBytes(50000, 1);
    writeParts("obf123.bin", fx::yencArticles(data, 3, "holiday.bin"));

    // The last saved part puts the file on the decode list and starts the
    // first decoder.
    for (int i = 0; i < 3; ++i)
        q->PartDone("obf123.bin");
    Decoder* d = Decoder::findOpen(1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->DecodeMode, "Scan");
    EXPECT_FALSE(d->pbStart->isEnabled());
    EXPECT_TRUE(d->pbStop->isEnabled());

    d->tWatch_Action();
    d->tGUI->stop();  // driven by hand below
    EXPECT_EQ(d->TheFilename, "obf123.bin");
    EXPECT_EQ(d->TotalParts, 3);
    EXPECT_EQ(d->Bar1->maximum(), 3);
    EXPECT_EQ(d->stStatus->text(), "Assembling: obf123.bin");
    ASSERT_TRUE(QTest::qWaitFor([d] { return d->ThreadFlag.load(); }, 20000));
    EXPECT_TRUE(d->CallQueueFileDone);
    EXPECT_FALSE(d->Decoding);
    EXPECT_EQ(d->StatusText(), "Waiting. Finished decoding: obf123.bin");
    // Nothing reaches the queue before the interface timer runs.
    EXPECT_EQ(list()->cell(0, 1), "");

    d->tGUI_Action();
    EXPECT_FALSE(d->CallQueueFileDone);
    EXPECT_EQ(d->Bar1->maximum(), 100);
    EXPECT_EQ(d->Bar1->value(), 100);
    EXPECT_EQ(d->stStatus->text(), "Waiting. Finished decoding: obf123.bin");

    EXPECT_EQ(fx::readFile(downloads("holiday.bin")), data);
    EXPECT_FALSE(QFile::exists(downloads("obf123.bin")));
    EXPECT_EQ(partsLeft("obf123.bin", 3), 0);
    EXPECT_TRUE(tempFilesGone(d));

    EXPECT_EQ(rowNames(), QStringList{"holiday.bin"});
    EXPECT_EQ(list()->cell(0, 1), "Yes");
    EXPECT_EQ(list()->cell(0, QueueList::kBytesDone), list()->cell(0, QueueList::kTotalBytes));
    const db::Row row = fileRow("holiday.bin");
    ASSERT_GT(row.columnCount(), 0);
    EXPECT_EQ(row.text("MD5hash16"), fx::valueOf(data));
    EXPECT_EQ(row.text("Path"), QFileInfo(downloads("holiday.bin")).absoluteFilePath());
    const QString log = debugLog();
    EXPECT_TRUE(log.contains("Decoder1.Assemble: Encoding for part 1 is: yEnc"));
    EXPECT_TRUE(log.contains("Decoder1.Assemble: Found filename in part 1: holiday.bin"));
    EXPECT_TRUE(log.contains("Decoder1.Decode: obf123.bin created. Encoding was yEnc. Bytes = 50,000"));
    EXPECT_TRUE(log.contains("Decoder.tGUI.Action: Calling Queue.FileDone()."));
    // The whole queue is present and holds no PAR or RAR file.
    EXPECT_EQ(desktop().folders, QStringList{Code::fDownloads.get()});
}

// With debugging on and a log that cannot be written, the work that logs
// goes on as if it had been written: the file is decoded, handed to the
// queue and recorded there.
TEST_F(DecodeTest, ALogThatCannotBeWrittenChangesNothingOfTheDecode)
{
    startDebugLog();
    const QString log = Code::AppDataFolder + "/Quorvane-Debug.txt";
    ASSERT_TRUE(QFile::remove(log));
    ASSERT_TRUE(QDir().mkpath(log));  // no longer a file that takes entries

    const qint64 nzb = addNzb("n.nzb");
    addFile(nzb, "obf123.bin", segments(2, "o", 20000));
    Queue* q = queue();
    const QByteArray data = fx::randomBytes(30000, 7);
    writeParts("obf123.bin", fx::yencArticles(data, 2, "holiday.bin"));
    for (int i = 0; i < 2; ++i)
        q->PartDone("obf123.bin");
    Decoder* d = Decoder::findOpen(1);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(cycle(d));

    EXPECT_EQ(fx::readFile(downloads("holiday.bin")), data);
    EXPECT_FALSE(d->CallQueueFileDone);
    EXPECT_EQ(rowNames(), QStringList{"holiday.bin"});
    EXPECT_EQ(list()->cell(0, 1), "Yes");
    const db::Row row = fileRow("holiday.bin");
    ASSERT_GT(row.columnCount(), 0);
    EXPECT_EQ(row.text("MD5hash16"), fx::valueOf(data));
    EXPECT_TRUE(QFileInfo(log).isDir());
}

// UU and Base64 bodies: the framing is stripped while joining and the
// encoded text decoded into the file's own bytes.
TEST_F(DecodeTest, UUAndBase64BodiesAreDecoded)
{
    struct Case {
        const char* queueName;
        const char* bodyName;
        std::vector<QByteArray> articles;
        QByteArray data;
        const char* encoding;
    };
    const QByteArray uuData = fx::randomBytes(9000, 2);
    const QByteArray b64Data = fx::randomBytes(7001, 3);
    const std::vector<Case> cases{
        {"uu.dat", "picture.jpg", fx::uuArticles(uuData, "picture.jpg"), uuData, "UU"},
        {"b64.dat", "notes.pdf", {fx::base64Article(b64Data, "notes.pdf")}, b64Data, "Base64"},
    };
    const qint64 nzb = addNzb("n.nzb");
    for (const Case& c : cases) {
        addFile(nzb, c.queueName, segments(int(c.articles.size()), c.queueName));
        writeParts(c.queueName, c.articles);
    }
    queue();  // the load finds both files complete
    Decoder* d = startedDecoder();
    ASSERT_NE(d, nullptr);
    for (size_t i = 0; i < cases.size(); ++i)
        ASSERT_TRUE(cycle(d));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        EXPECT_EQ(fx::readFile(downloads(c.bodyName)), c.data);
        EXPECT_EQ(partsLeft(c.queueName, int(c.articles.size())), 0);
        EXPECT_TRUE(debugLog().contains(QStringLiteral("Encoding for part 1 is: ") + c.encoding));
    }
    EXPECT_EQ(rowNames(), (QStringList{"picture.jpg", "notes.pdf"}));
    EXPECT_EQ(list()->cell(0, 1), "Yes");
    EXPECT_EQ(list()->cell(1, 1), "Yes");
    EXPECT_TRUE(tempFilesGone(d));
}

TEST_F(DecodeTest, MissingPartsAreLeftOutOfTheJoin)
{
    const QByteArray data = fx::randomBytes(6000, 4);
    const std::vector<QByteArray> articles = fx::yencArticles(data, 6, "six.bin");
    addFile(addNzb("n.nzb"), "six.bin", segments(6, "s"));
    writeParts("six.bin", articles);
    QFile::remove(partPath("six.bin", 2));
    QFile::remove(partPath("six.bin", 5));
    queue()->DecodeStack.push_front("6-six.bin");  // as Force Decode does
    Decoder* d = startedDecoder();
    ASSERT_TRUE(cycle(d));
    const QByteArray expected = data.mid(0, 1000) + data.mid(2000, 2000) + data.mid(5000, 1000);
    EXPECT_EQ(fx::readFile(downloads("six.bin")), expected);
    EXPECT_EQ(list()->cell(0, 1), "Yes");
}

// A part file that another article of the file's name left (an earlier
// six.bin's), or one that names no article (left empty or cut short by a
// power cut: the program always saves the status line), is joined as a
// missing part would be, and is left in place.
TEST_F(DecodeTest, APartFileOfAnotherArticleIsLeftOutOfTheJoin)
{
    const struct {
        const char* filename;
        std::function<QByteArray(const QByteArray& own, int n)> leftOut;  // parts 2 and 5
    } cases[] = {
        {"six.bin",
         [](const QByteArray&, int n) {
             // The earlier file's parts, which name their own articles.
             return fx::yencArticles(fx::randomBytes(6000, 9), 6, "six.bin")[size_t(n - 1)];
         }},
        {"empty.bin", [](const QByteArray&, int) { return QByteArray(); }},
        {"headless.bin", [](const QByteArray& own, int) { return own.mid(own.indexOf("\r\n\r\n") + 4); }},
    };
    const qint64 nzb = addNzb("n.nzb");
    for (const auto& c : cases)
        addFile(nzb, c.filename, segments(6, c.filename));
    queue();
    Decoder* d = startedDecoder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filename);
        const QByteArray data = fx::randomBytes(6000, 4);
        writeParts(c.filename, fx::yencArticles(data, 6, c.filename));
        QByteArray kept[7];
        for (int n : {2, 5}) {
            kept[n] = c.leftOut(fx::readFile(partPath(c.filename, n)), n);
            touch(partPath(c.filename, n), kept[n]);
        }
        queue()->DecodeStack.push_front(QStringLiteral("6-") + c.filename);  // as Force Decode does
        ASSERT_TRUE(cycle(d));
        const QByteArray expected = data.mid(0, 1000) + data.mid(2000, 2000) + data.mid(5000, 1000);
        EXPECT_EQ(fx::readFile(downloads(c.filename)), expected);
        EXPECT_EQ(fx::readFile(partPath(c.filename, 2)), kept[2]);
        EXPECT_EQ(fx::readFile(partPath(c.filename, 5)), kept[5]);
        EXPECT_EQ(partsLeft(c.filename, 6), 2);
    }
}

// The name carried in the articles, against the queue and the Downloads
// folder.
TEST_F(DecodeTest, TheNameFoundInTheBody)
{
    struct Case {
        const char* queueName;
        QByteArray bodyName;
        const char* finalName;  // on disk and in the queue
        const char* logged;     // a log line it must leave, or ""
    };
    const std::vector<Case> cases{
        // The queue's name in other letter case: the queue's spelling stays.
        {"movie.bin", "MOVIE.BIN", "movie.bin", ""},
        // A name another queued file carries is made unique.
        {"x1.bin", "other.bin", "other.bin.QV-DUPE0001", "Filename cleaned: other.bin.QV-DUPE0001"},
        // A path in the article never leaves the Downloads folder.
        {"x2.bin", "../../escape.bin", "escape.bin", "Found filename in part 1: escape.bin"},
        // A name already taken in the Downloads folder: the file and the
        // queue keep the queue's name.
        {"x3.bin", "taken.bin", "x3.bin", "Can't rename x3.bin to taken.bin, it keeps its name."},
    };
    const qint64 nzb = addNzb("n.nzb");
    addFile(nzb, "other.bin", segments(1, "other"));
    touchDownload("taken.bin");
    for (const Case& c : cases)
        addFile(nzb, c.queueName, segments(1, c.queueName));
    queue();
    Decoder* d = startedDecoder();
    int seed = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queueName);
        const QByteArray data = fx::randomBytes(3000, ++seed);
        writeParts(c.queueName, fx::yencArticles(data, 1, c.bodyName));
        queue()->DecodeStack.push_front(QStringLiteral("1-") + c.queueName);
        ASSERT_TRUE(cycle(d));
        EXPECT_EQ(fx::readFile(downloads(c.finalName)), data);
        EXPECT_TRUE(rowNames().contains(c.finalName));
        EXPECT_GT(fileRow(c.finalName).columnCount(), 0);
        if (*c.logged) {
            EXPECT_TRUE(debugLog().contains(c.logged)) << debugLog().toStdString();
        }
    }
    EXPECT_FALSE(debugLog().contains("Found filename in part 1: MOVIE.BIN"));
    EXPECT_EQ(fx::readFile(downloads("taken.bin")), "x");
    EXPECT_FALSE(QFile::exists(Code::fParts.get() + "/../escape.bin"));
    EXPECT_FALSE(QFile::exists(QFileInfo(Code::fDownloads.get()).absolutePath() + "/escape.bin"));
}

// A file that cannot be decoded keeps its part files, leaves nothing under
// its name and is not handed over; the window goes on with the next file.
TEST_F(DecodeTest, AFailingDecodeKeepsThePartFiles)
{
    struct Case {
        const char* queueName;
        std::vector<QByteArray> articles;
        const char* logged;
    };
    const QByteArray longName(6000, 'n');
    const std::vector<Case> cases{
        // The yEnc decoder stops at a keyword line over 5000 characters.
        {"long.bin", fx::yencArticles(fx::randomBytes(2000, 5), 2, longName), "Decoding failed, part files kept: long.bin"},
        // No part shows an encoding.
        {"plain.txt",
         {fx::headers("plain (1/2)") + "just words\r\n.\r\n", fx::headers("plain (2/2)") + "more words\r\n.\r\n"},
         "No encoding found, part files kept: plain.txt"},
        // An item of that name is already in the Downloads folder.
        {"there.bin", fx::yencArticles(fx::randomBytes(2000, 6), 2, ""),
         "Already in the downloads folder, part files kept: there.bin"},
    };
    const qint64 nzb = addNzb("n.nzb");
    for (const Case& c : cases) {
        addFile(nzb, c.queueName, segments(2, c.queueName));
        writeParts(c.queueName, c.articles);
    }
    addFile(nzb, "good.bin", segments(1, "g"));
    const QByteArray good = fx::randomBytes(500, 7);
    writeParts("good.bin", fx::yencArticles(good, 1, ""));
    Queue* q = queue();
    touch(downloads("there.bin"), "someone else's file");  // after the load, which would mark it done
    // Listed in the order of the table, "good.bin" last.
    q->DecodeStack.clear();
    for (const Case& c : cases)
        q->DecodeStack.push_front(QStringLiteral("2-") + c.queueName);
    q->DecodeStack.push_front("1-good.bin");
    Decoder* d = startedDecoder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queueName);
        ASSERT_TRUE(cycle(d));
        EXPECT_FALSE(d->CallQueueFileDone);
        EXPECT_FALSE(d->Decoding);
        EXPECT_EQ(partsLeft(c.queueName, 2), 2);
        EXPECT_TRUE(tempFilesGone(d));
        EXPECT_TRUE(debugLog().contains(c.logged)) << debugLog().toStdString();
        EXPECT_EQ(list()->cell(rowNames().indexOf(c.queueName), 1), "");
    }
    EXPECT_FALSE(QFile::exists(downloads("long.bin")));
    EXPECT_FALSE(QFile::exists(downloads("plain.txt")));
    EXPECT_EQ(fx::readFile(downloads("there.bin")), "someone else's file");
    ASSERT_TRUE(cycle(d));
    EXPECT_EQ(fx::readFile(downloads("good.bin")), good);
}

// A decode-list entry whose name is a path is refused before any file is
// opened.
TEST_F(DecodeTest, ADecodeEntryNamingAPathIsRefused)
{
    const QString outside = QFileInfo(Code::fParts.get()).absolutePath() + "/evil.bin";
    touch(Code::fParts.get() + "/../evil.bin-p00001.txt", fx::yencArticles("data", 1, "").front());
    queue()->DecodeStack.push_front("1-../evil.bin");
    Decoder* d = startedDecoder();
    ASSERT_TRUE(cycle(d));
    EXPECT_FALSE(d->CallQueueFileDone);
    EXPECT_TRUE(QFile::exists(Code::fParts.get() + "/../evil.bin-p00001.txt"));
    EXPECT_FALSE(QFile::exists(outside));
    EXPECT_FALSE(QFile::exists(Code::fDownloads.get() + "/../evil.bin"));
    EXPECT_TRUE(debugLog().contains("Not a file name, nothing assembled: ../evil.bin"));
}

// Closing a window whose finished file waits for the interface timer
// hands the file over at once.
TEST_F(DecodeTest, ClosingTheWindowDeliversAWaitingFile)
{
    addFile(addNzb("n.nzb"), "c.bin", segments(1, "c"));
    writeParts("c.bin", fx::yencArticles(fx::randomBytes(100, 8), 1, ""));
    queue();
    Decoder* d = startedDecoder();
    ASSERT_TRUE(cycle(d, false));
    ASSERT_TRUE(d->CallQueueFileDone);
    d->close();
    EXPECT_EQ(list()->cell(0, 1), "Yes");
    EXPECT_FALSE(d->tWatch->isActive());
}

// The folders are changed in the Settings window while a decoder's worker
// joins a file: it joins and places that file in the folders it started
// with.
TEST_F(DecodeTest, AFileIsJoinedFromTheFoldersItsDecodeStartedWith)
{
    addFile(addNzb("n.nzb"), "a.bin", segments(2, "a", 20000));
    const QByteArray data = fx::randomBytes(30000, 5);
    writeParts("a.bin", fx::yencArticles(data, 2, "a.bin"));
    const QString parts = Code::fParts.get();
    const QString downloadsFolder = Code::fDownloads.get();
    queue()->DecodeStack.push_front("2-a.bin");

    auto* d = fx::openDecoder<fx::HeldDecoder<true>>(1);
    d->pbStart_Action();
    d->tWatch_Action();
    d->tGUI->stop();  // driven by hand below
    ASSERT_TRUE(QTest::qWaitFor([d] { return d->entered.load(); }, 20000));

    const QString elsewhere = testHome() + "/elsewhere";
    QDir().mkpath(elsewhere + "/Parts");
    QDir().mkpath(elsewhere + "/Downloads");
    Settings* settings = Settings::instance();
    settings->efPartsFolder->setPlainText(elsewhere + "/Parts");
    settings->efDownloadsFolder->setPlainText(elsewhere + "/Downloads");
    settings->pbSave->click();
    ASSERT_EQ(Code::fParts.get(), elsewhere + "/Parts");
    ASSERT_EQ(Code::fDownloads.get(), elsewhere + "/Downloads");
    settings->close();

    d->release = true;
    ASSERT_TRUE(QTest::qWaitFor([d] { return d->ThreadFlag.load(); }, 20000));
    d->tGUI_Action();
    EXPECT_EQ(fx::readFile(downloadsFolder + "/a.bin"), data);
    EXPECT_FALSE(QFile::exists(elsewhere + "/Downloads/a.bin"));
    EXPECT_TRUE(QDir(parts).entryList({"a.bin-p*", "DecoderTemp*", "QVRA-temp-*"}, QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(elsewhere + "/Parts").entryList(QDir::Files).isEmpty());
    EXPECT_EQ(list()->cell(0, 1), "Yes");
    d->close();
}
