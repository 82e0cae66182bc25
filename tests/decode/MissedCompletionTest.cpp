// A cut (a crash, a kill) between a decoder's placing of a finished file
// and the queue's record of it: the next start finishes the completion
// from what is on disk, fetches nothing again and writes no second copy.

#include "DecodeFixtures.h"

#include "postprocess/par/Par.h"

#include <zlib.h>

namespace {

int parWindows() { return static_cast<int>(fx::windowsOf<Par>().size()); }

// A set "huge.par2" whose one member, "huge.bin", is queued under the
// placeholder "Unknown-0001"; the index is already done.
class MissedCompletionTest : public DecodeTest {
protected:
    void SetUp() override
    {
        DecodeTest::SetUp();
        nzb = addNzb("huge.nzb");
        addFile(nzb, "huge.par2", segments(1, "idx"));
        conn.exec("Update NZBFiles Set MD5hash16='ABC-1' where Filename='huge.par2'");
        touchDownload("huge.par2");
        addFile(nzb, "Unknown-0001", segments(3, "u", 20000));
        conn.exec("Update NZBFiles Set MD5hash16='none' where Filename='Unknown-0001'");  // as the import leaves it
        conn.exec("Insert into PAR2 (NZBID, Filename) values (?, 'huge.par2')", {nzb});
        set = conn.lastInsertId();
        conn.exec("Insert into PAR2Files (PAR2ID, Filename) values (?, 'huge.bin')", {set});
        articles = fx::yencArticles(data, 3, "huge.bin");
        writeParts("Unknown-0001", articles);
    }

    // Decodes the placeholder's file with a real decoder, then drops the
    // hand-over and the queue window: the program was killed there.
    void decodeAndCut()
    {
        queue()->DecodeStack.push_front("3-Unknown-0001");
        Decoder* d = startedDecoder();
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(cycle(d, false));
        {
            std::lock_guard<std::mutex> lock(d->fieldsLock);
            ASSERT_TRUE(d->CallQueueFileDone);
            d->CallQueueFileDone = false;
            d->pTheFilename.clear();
            d->pRealFilename.clear();
            d->pfTemp.clear();
        }
        delete Queue::existing();
    }

    // The queue window's interface tick comes once the quit has begun.
    void tickDuringTheQuit(Queue* q)
    {
        App::instance()->Quit(0);
        ASSERT_TRUE(Queue::isOpen());
        q->tGui_Action();
    }

    // The program ends and starts again: what the completion left is
    // finished then.
    void startAgainAndExpectFinished()
    {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        if (Queue::isOpen())
            delete Queue::existing();
        startApp();
        Code::ParJobRunning = true;
        expectFinished();
    }

    // What a finished completion leaves, seen from a run started now.
    void expectFinished()
    {
        Queue* q = queue();
        EXPECT_EQ(list()->cell(1, 1), "Yes");
        EXPECT_EQ(list()->cell(1, 3), "3");
        EXPECT_EQ(partsLeft("Unknown-0001", 3), 0);
        q->tGui_Action();  // the window's first interface tick

        EXPECT_EQ(rowNames(), (QStringList{"huge.par2", "huge.bin"}));
        EXPECT_EQ(fx::readFile(downloads("huge.bin")), data);
        EXPECT_FALSE(QFile::exists(downloads("Unknown-0001")));
        EXPECT_EQ(QDir(Code::fDownloads.get()).entryList(QDir::Files).size(), 2);  // no second copy
        const db::Row row = fileRow("huge.bin");
        ASSERT_GT(row.columnCount(), 0);
        EXPECT_EQ(row.text("MD5hash16"), fx::valueOf(data));
        EXPECT_EQ(row.text("Path"), QFileInfo(downloads("huge.bin")).absoluteFilePath());
        // The set's repair is started, once.
        EXPECT_EQ(parWindows(), 1);
        EXPECT_EQ(conn.first("Select Done from PAR2 where ID=?", {set}).text("Done"), "y");
        // The run lacks nothing: it ends, and nothing is fetched again.
        EXPECT_TRUE(q->AllFilesMarkedAsDone());
        q->StartFeeder();
        q->tFeed_Action();
        EXPECT_TRUE(Code::aStack.empty());

        // A later start finds the file done: nothing runs twice.
        delete Queue::existing();
        queue()->tGui_Action();
        EXPECT_EQ(parWindows(), 1);
        EXPECT_EQ(list()->cell(1, 3), "3");
    }

    const QByteArray data = fx::randomBytes(50000, 23);
    std::vector<QByteArray> articles;
    qint64 nzb = 0;
    qint64 set = 0;
};

}  // namespace

// Killed after the rename to the body's name, before the queue recorded
// it: the body's name is on disk, the placeholder in the queue.
TEST_F(MissedCompletionTest, ACutAfterTheRenameToTheBodysName)
{
    decodeAndCut();
    ASSERT_EQ(fx::readFile(downloads("huge.bin")), data);
    ASSERT_EQ(fileRow("Unknown-0001").text("MD5hash16"), "none");
    expectFinished();
}

// Killed after the decoded file was placed under the placeholder, while
// its part files were being removed: two of them are left beside it.
TEST_F(MissedCompletionTest, ACutWhileThePartFilesWereRemoved)
{
    decodeAndCut();
    ASSERT_TRUE(QFile::rename(downloads("huge.bin"), downloads("Unknown-0001")));
    touch(partPath("Unknown-0001", 2), articles[1]);
    touch(partPath("Unknown-0001", 3), articles[2]);
    expectFinished();
}

// The same cuts as a run that wrote no note leaves them (placed by hand
// here): the decoded file under the placeholder, its part files, or some
// of them, still beside it. The body's name comes from those parts.
TEST_F(MissedCompletionTest, ACutWithoutANoteRightAfterThePlacing)
{
    touch(downloads("Unknown-0001"), data);
    ASSERT_TRUE(fileRow("Unknown-0001").value("Path").isNull());
    expectFinished();
}

// The parts left vouch for their own bytes; the CRC the poster gave for
// the whole file vouches for those of the part removed.
TEST_F(MissedCompletionTest, ACutWithoutANoteWhileThePartFilesWereRemoved)
{
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
    articles[2].replace(" part=3\r\n.\r\n", " part=3 crc32=" + QByteArray::number(crc, 16) + "\r\n.\r\n");
    writeParts("Unknown-0001", articles);
    conn.exec("Update NZBFiles Set MD5hash16=NULL where Filename='Unknown-0001'");
    touch(downloads("Unknown-0001"), data);
    ASSERT_TRUE(QFile::remove(partPath("Unknown-0001", 1)));
    expectFinished();
}

// Without that CRC nothing bears out the removed part's bytes: the file
// there may be another with the same bytes only where the parts left
// say. Nothing is deleted, renamed or recorded, at this load or the next.
TEST_F(MissedCompletionTest, ACutWithoutANoteOrAPostedCrcIsLeftAsItStands)
{
    conn.exec("Update NZBFiles Set MD5hash16=NULL where Filename='Unknown-0001'");
    touch(downloads("Unknown-0001"), data);
    ASSERT_TRUE(QFile::remove(partPath("Unknown-0001", 1)));
    Queue* q = queue();
    q->tGui_Action();
    Code::QueueLoad = true;
    q->tGui_Action();
    EXPECT_EQ(partsLeft("Unknown-0001", 3), 2);
    EXPECT_EQ(rowNames(), (QStringList{"huge.par2", "Unknown-0001"}));
    EXPECT_TRUE(fileRow("Unknown-0001").value("MD5hash16").isNull());
    EXPECT_TRUE(fileRow("Unknown-0001").value("Path").isNull());
    EXPECT_EQ(fx::readFile(downloads("Unknown-0001")), data);
    EXPECT_FALSE(QFile::exists(downloads("huge.bin")));
    EXPECT_EQ(parWindows(), 0);
    EXPECT_FALSE(debugLog().contains("Completion cut short"));
}

// A quit before the first tick: the load's note keeps the completion for
// the next start, though the part files it was known by are gone.
TEST_F(MissedCompletionTest, TheQuitLeavesACutCompletionWithoutANoteForTheNextStart)
{
    touch(downloads("Unknown-0001"), data);
    Queue* q = queue();
    EXPECT_EQ(partsLeft("Unknown-0001", 3), 0);
    ASSERT_NO_FATAL_FAILURE(tickDuringTheQuit(q));
    EXPECT_EQ(fileRow("Unknown-0001").text("MD5hash16"), "none");
    startAgainAndExpectFinished();
}

// Without a note, a file under the queue name counts as the download only
// when its bytes are the decode of the row's own part files beside it;
// the name the body gives is then taken only when nothing else has it.
TEST_F(DecodeTest, WithoutANoteAFileBesideItsPartsIsFinished)
{
    enum Placed { None, Decode, SameSize, Other };
    struct Case {
        const char* name;
        const char* body;      // the name the articles give, "" for none
        const char* md5;       // MD5hash16 of the row, "" for NULL
        Placed placed;         // what stands under its queue name
        bool withParts;        // its 2 part files are there
        const char* done;      // Done? after the load
        int partsLeft;         // after the load
        const char* finalName; // the row's name after the first tick
    };
    const std::vector<Case> cases{
        {"free.bin", "body-free.bin", "none", Decode, true, "Yes", 0, "body-free.bin"},
        {"same.bin", "SAME.bin", "", Decode, true, "Yes", 0, "same.bin"},
        {"nobody.bin", "", "none", Decode, true, "Yes", 0, "nobody.bin"},
        // The body's name stands in the Downloads folder, is queued or
        // held: the file keeps its queue name.
        {"ondisk.bin", "body-ondisk.bin", "none", Decode, true, "Yes", 0, "ondisk.bin"},
        {"queued.bin", "body-queued.bin", "none", Decode, true, "Yes", 0, "queued.bin"},
        {"held.bin", "BODY-held.bin", "none", Decode, true, "Yes", 0, "held.bin"},
        // Not placed: decoded again from its parts.
        {"parts.bin", "body-parts.bin", "none", None, true, "", 2, "parts.bin"},
        // No part file: nothing tells what the file there is.
        {"bare.bin", "", "none", Decode, false, "Yes", 0, "bare.bin"},
        // Done already: nothing is redone.
        {"done.bin", "body-done.bin", "ABC-2", Decode, true, "Yes", 2, "done.bin"},
        // The user's own file of the queued name, of the posted length or
        // not: not the download. It keeps its name and bytes, the row stays
        // not done and keeps every part file.
        {"mine.bin", "body-mine.bin", "none", SameSize, true, "Yes", 2, "mine.bin"},
        {"clip.bin", "body-clip.bin", "none", Other, true, "Yes", 2, "clip.bin"},
    };
    const QByteArray decoded = fx::randomBytes(300, 3);
    auto contentOf = [&](const Case& c) {
        switch (c.placed) {
        case SameSize:
            return fx::randomBytes(300, 4);
        case Other:
            return QByteArray("the user's own ") + c.name;
        default:
            return decoded;
        }
    };
    const qint64 nzb = addNzb("n.nzb");
    for (const Case& c : cases) {
        const qint64 id = addFile(nzb, c.name, segments(2, c.name));
        conn.exec("Update NZBFiles Set MD5hash16=? where ID=?", {*c.md5 ? QVariant(QString(c.md5)) : QVariant(), id});
        if (c.withParts)
            writeParts(c.name, fx::yencArticles(decoded, 2, c.body));
        if (c.placed != None)
            touch(downloads(c.name), contentOf(c));
    }
    touch(downloads("body-ondisk.bin"), "someone else's");
    addFile(nzb, "body-queued.bin", segments(1, "q"));
    conn.exec("Insert into Hold (NZBID, Filename) values (?, 'body-held.bin')", {nzb});

    Queue* q = queue();
    for (size_t r = 0; r < cases.size(); ++r) {
        const Case& c = cases[r];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list()->cell(int(r), 1), c.done);
        EXPECT_EQ(partsLeft(c.name, 2), c.partsLeft);
    }
    q->tGui_Action();
    for (size_t r = 0; r < cases.size(); ++r) {
        const Case& c = cases[r];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list()->cell(int(r), 0), c.finalName);
        const bool finished = c.placed == Decode && c.withParts && QString(c.md5) != "ABC-2";
        const db::Row row = fileRow(c.finalName);
        ASSERT_GT(row.columnCount(), 0);
        EXPECT_EQ(row.text("MD5hash16"), finished ? fx::valueOf(decoded) : QString(*c.md5 ? c.md5 : ""));
        if (c.placed != None) {
            EXPECT_EQ(fx::readFile(downloads(c.finalName)), contentOf(c));
        }
        if (!finished && c.withParts) {
            EXPECT_FALSE(QFile::exists(downloads(c.body))) << "renamed to the body's name";
        }
    }
    EXPECT_EQ(fx::readFile(downloads("body-ondisk.bin")), "someone else's");
}

// Without a note, some part files already removed: the parts left must
// decode to the file's bytes at their places, and the file must have the
// CRC the poster gave for it; without a posted CRC the parts left prove
// nothing of the bytes the removed ones held. Framing values no file can
// have prove nothing either.
TEST_F(DecodeTest, WithoutANoteTheFileMustHaveThePostedCrc)
{
    const QByteArray decoded = fx::randomBytes(5000, 7);
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(decoded.constData()), uInt(decoded.size())));
    const QByteArray patched = QByteArray(2500, 'x') + decoded.mid(2500);
    const QByteArray right = QByteArray::number(crc, 16).rightJustified(8, '0');
    const struct {
        const char* name;
        QByteArray posted;  // the crc32= value, "" for none
        QByteArray placed;
        bool finished;
        QByteArray ypart = "=ypart begin=2501 end=5000";  // of the part left
    } cases[] = {
        {"right.bin", right, decoded, true},
        {"wrong.bin", QByteArray::number(crc ^ 1, 16).rightJustified(8, '0'), decoded, false},
        // Equal where the part left says, other bytes where the removed
        // part's were.
        {"patched.bin", right, patched, false},
        // No CRC to bear out the removed part's range.
        {"nocrc.bin", "", patched, false},
        {"nocrc-true.bin", "", decoded, false},
        {"crc-not32.bin", "1" + right, decoded, false},
        {"crc-negative.bin", "-1", decoded, false},
        // Positions no file has.
        {"huge-begin.bin", right, decoded, false, "=ypart begin=9223372036854775807"},
        {"huge-end.bin", right, decoded, false, "=ypart begin=2501 end=9223372036854775807"},
        {"zero-begin.bin", right, decoded, false, "=ypart begin=0 end=2499"},
    };
    const qint64 nzb = addNzb("n.nzb");
    for (const auto& c : cases) {
        const qint64 id = addFile(nzb, c.name, segments(2, c.name));
        conn.exec("Update NZBFiles Set MD5hash16='none' where ID=?", {id});
        std::vector<QByteArray> articles = fx::yencArticles(decoded, 2, "");
        articles[1].replace("=ypart begin=2501 end=5000", c.ypart);
        if (!c.posted.isEmpty())
            articles[1].replace("=yend size=2500 part=2", "=yend size=2500 part=2 pcrc32=00000000 crc32=" + c.posted);
        writeParts(c.name, articles);
        QFile::remove(partPath(c.name, 1));
        touch(downloads(c.name), c.placed);
    }
    queue()->tGui_Action();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(partsLeft(c.name, 2), c.finished ? 0 : 1);
        EXPECT_EQ(fileRow(c.name).text("MD5hash16"), c.finished ? fx::valueOf(decoded) : "none");
        EXPECT_EQ(fx::readFile(downloads(c.name)), c.placed);
    }
}

// What the load makes of a noted placing that the disk does not bear out,
// and of a finished file with part files but no note.
TEST_F(DecodeTest, ALoadFinishesOnlyCompletionsTheDiskBearsOut)
{
    struct Case {
        const char* name;
        const char* noted;        // Path of the row, "" for none
        const char* md5;          // MD5hash16 of the row
        bool placed;              // the file stands under its queue name
        bool bodyNamePresent;     // an item stands under the noted name
        const char* done;         // Done? after the load
        const char* partsDone;    // Parts Done after the load
        int partsLeft;            // of its 2 part files
        const char* finalName;    // the row's name after the first tick
    };
    const std::vector<Case> cases{
        // Cut before the placing: decoded again from its parts.
        {"before.bin", "before-real.bin", "none", false, false, "", "2", 2, "before.bin"},
        // The same, while an item of the noted name stands there: that item
        // is another file's, since the parts are still there.
        {"other.bin", "taken.bin", "none", false, true, "", "2", 2, "other.bin"},
        // Placed, but the noted name was taken meanwhile: it keeps its name.
        {"placed.bin", "taken2.bin", "none", true, true, "Yes", "2", 0, "placed.bin"},
        // Placed without a body name (a hold round trip leaves NULL).
        {"plain.bin", "plain.bin", "", true, false, "Yes", "2", 0, "plain.bin"},
        // Noted, but the move was refused: the user's own file stood under
        // the queue name, and the note's take-back was cut. Not the download.
        {"refused.bin", "refused.bin", "none", true, false, "Yes", "2", 2, "refused.bin"},
        // Done already: the note is the finished path; nothing is redone.
        {"done.bin", "done.bin", "ABC-2", true, false, "Yes", "2", 2, "done.bin"},
        // No note, the decode of its own part files beside them: a cut
        // completion.
        {"unnoted.bin", "", "none", true, false, "Yes", "2", 0, "unnoted.bin"},
        // No note, another file of its name beside them: not the download.
        {"another.bin", "", "none", true, false, "Yes", "2", 2, "another.bin"},
    };
    const QByteArray decoded = fx::randomBytes(300, 3);
    const qint64 nzb = addNzb("n.nzb");
    for (const Case& c : cases) {
        const qint64 id = addFile(nzb, c.name, segments(2, c.name));
        const QVariant md5 = *c.md5 ? QVariant(QString(c.md5)) : QVariant();
        const QVariant path = *c.noted ? QVariant(QFileInfo(downloads(c.noted)).absoluteFilePath()) : QVariant();
        conn.exec("Update NZBFiles Set MD5hash16=?, Path=? where ID=?", {md5, path, id});
        writeParts(c.name, fx::yencArticles(decoded, 2, c.noted));
        if (c.placed)
            touch(downloads(c.name), QByteArrayList{"another.bin", "refused.bin"}.contains(c.name)
                                         ? QByteArray("placed")
                                         : decoded);
        if (c.bodyNamePresent)
            touch(downloads(c.noted), "someone else's");
    }
    Queue* q = queue();
    for (size_t r = 0; r < cases.size(); ++r) {
        const Case& c = cases[r];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list()->cell(int(r), 1), c.done);
        EXPECT_EQ(list()->cell(int(r), 3), c.partsDone);
        EXPECT_EQ(partsLeft(c.name, 2), c.partsLeft);
    }
    q->tGui_Action();
    for (size_t r = 0; r < cases.size(); ++r) {
        const Case& c = cases[r];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list()->cell(int(r), 0), c.finalName);
        if (c.bodyNamePresent) {
            EXPECT_EQ(fx::readFile(downloads(c.noted)), "someone else's");
        }
    }
    EXPECT_EQ(fileRow("placed.bin").text("MD5hash16"), fx::valueOf(decoded));
    EXPECT_EQ(fileRow("plain.bin").text("MD5hash16"), fx::valueOf(decoded));
    EXPECT_EQ(fileRow("refused.bin").text("MD5hash16"), "none");
    EXPECT_EQ(fx::readFile(downloads("refused.bin")), "placed");
    EXPECT_EQ(fileRow("before.bin").text("MD5hash16"), "none");
    EXPECT_EQ(fileRow("unnoted.bin").text("MD5hash16"), fx::valueOf(decoded));
    EXPECT_EQ(fileRow("another.bin").text("MD5hash16"), "none");
    EXPECT_EQ(fx::readFile(downloads("another.bin")), "placed");
}

// A noted placing over a UU or Base64 post: those articles say nothing of
// where their bytes go, so the file under the queue name is the download
// only when it is what the decoder makes of the part files beside it. A
// user's file there (the move refused, the note's take-back cut) keeps
// its bytes, the row stays not done and keeps every part file. Whatever
// turns such a file away early must not turn away the true decode: of a
// long post, whose first part's text is no whole number of lines at any
// cut but its end; of a UU post whose encoder cut the blanks that stand
// for zero bytes, so that it decodes to more bytes than its part files
// hold; of a Base64 post cut into parts inside a group of four.
TEST_F(DecodeTest, ANotedPlacingOfAUUOrBase64PostMustBeTheirDecode)
{
    enum Post { UU, LongUU, BlankUU, Base64, Base64InTwo };
    enum Placed { Decode, SameSize, OtherSize, SameStart };
    const struct {
        const char* name;
        Post post;
        Placed placed;
    } cases[] = {
        {"uu.bin", UU, Decode},
        {"uu-same.bin", UU, SameSize},
        {"uu-other.bin", UU, OtherSize},
        {"b64.bin", Base64, Decode},
        {"b64-same.bin", Base64, SameSize},
        {"b64-other.bin", Base64, OtherSize},
        {"uu-long.bin", LongUU, Decode},
        {"uu-long-end.bin", LongUU, SameStart},
        {"uu-blank.bin", BlankUU, Decode},
        {"b64-two.bin", Base64InTwo, Decode},
    };
    const QByteArray shortData = fx::randomBytes(3000, 11);
    const QByteArray longData = fx::randomBytes(2 << 20, 13);
    const QByteArray blankData(200 * 45, '\0');
    auto dataOf = [&](Post post) {
        return post == LongUU ? longData : post == BlankUU ? blankData : shortData;
    };
    auto articlesOf = [&](Post post, const QByteArray& name) -> std::vector<QByteArray> {
        switch (post) {
        case BlankUU: {
            const QByteArray lines = QByteArray("M\r\n").repeated(100);  // 45 blanks each, cut
            return {fx::headers("uu (1/2)") + "begin 644 " + name + "\r\n" + lines + ".\r\n",
                    fx::headers("uu (2/2)") + lines + "`\r\nend\r\n.\r\n"};
        }
        case Base64:
            return {fx::base64Article(shortData, name)};
        case Base64InTwo: {
            const QByteArray whole = fx::base64Article(shortData, name);
            const QByteArray encoded = shortData.toBase64();
            // 26 lines of 76 letters and 26 letters: 500 groups of four
            // and two letters of the next.
            const qsizetype cut = whole.indexOf(encoded.left(76)) + 26 * 78 + 26;
            return {whole.left(cut) + "\r\n.\r\n", fx::headers("b64 (2/2)") + whole.mid(cut)};
        }
        default:
            return fx::uuArticles(dataOf(post), name);
        }
    };
    auto contentOf = [&](Post post, Placed placed) {
        const QByteArray data = dataOf(post);
        switch (placed) {
        case SameSize:
            return fx::randomBytes(int(data.size()), 12);
        case OtherSize:
            return QByteArray("the user's own file");
        case SameStart:
            return data.left(data.size() - 1) + char(~data.back());
        default:
            return data;
        }
    };
    const qint64 nzb = addNzb("n.nzb");
    for (const auto& c : cases) {
        const std::vector<QByteArray> articles = articlesOf(c.post, c.name);
        const qint64 id = addFile(nzb, c.name, segments(int(articles.size()), c.name));
        conn.exec("Update NZBFiles Set MD5hash16='none', Path=? where ID=?",
                  {QFileInfo(downloads(c.name)).absoluteFilePath(), id});
        writeParts(c.name, articles);
        touch(downloads(c.name), contentOf(c.post, c.placed));
    }
    ASSERT_GT(blankData.size(), QFileInfo(partPath("uu-blank.bin", 1)).size() * 2);
    queue()->tGui_Action();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool taken = c.placed == Decode;
        const int total = c.post == Base64 ? 1 : 2;
        EXPECT_EQ(partsLeft(c.name, total), taken ? 0 : total);
        EXPECT_EQ(fileRow(c.name).text("MD5hash16"), taken ? fx::valueOf(dataOf(c.post)) : "none");
        EXPECT_EQ(fx::readFile(downloads(c.name)), contentOf(c.post, c.placed));
    }
    EXPECT_EQ(QDir(Code::fDownloads.get()).entryList(QDir::Files).size(), std::size(cases));
}

// A tick that comes during the quit finishes no completion: the quit
// would close a repair started now. The next start finishes it.
TEST_F(MissedCompletionTest, TheQuitLeavesACutCompletionForTheNextStart)
{
    decodeAndCut();
    Queue* q = queue();
    ASSERT_NO_FATAL_FAILURE(tickDuringTheQuit(q));
    EXPECT_EQ(conn.first("Select count(*) as n from NZBFiles where MD5hash16='none'").integer("n"), 1)
        << "the completion was finished during the quit";
    EXPECT_EQ(parWindows(), 0);
    startAgainAndExpectFinished();
}

// The run has ended and the decoder finishes the last file when the user
// closes the queue window: the hand-over opens it again, and the new
// window's load sees the placing note while FileDone has not yet run. The
// completion is the hand-over's, finished once: one repair of the set.
TEST_F(MissedCompletionTest, ClosingTheQueueWhileTheDecoderHoldsTheLastFileFinishesItOnce)
{
    queue()->DecodeStack.push_front("3-Unknown-0001");
    Decoder* d = startedDecoder();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(cycle(d, false));
    ASSERT_TRUE(d->CallQueueFileDone);
    ASSERT_TRUE(Queue::existing()->close());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(Queue::isOpen());

    d->tGUI_Action();  // the hand-over
    // The reopened window's load sees the placing note while the file is
    // being handed over: it leaves the file to the hand-over.
    EXPECT_FALSE(debugLog().contains("Completion cut short"));
    ASSERT_TRUE(Queue::isOpen());
    Queue* q = Queue::existing();
    q->tGui_Action();  // the new window's interface ticks
    q->tGui_Action();
    EXPECT_EQ(parWindows(), 1);
    EXPECT_FALSE(debugLog().contains("Finishing the completion of"));
    EXPECT_EQ(rowNames(), (QStringList{"huge.par2", "huge.bin"}));
    EXPECT_EQ(fileRow("huge.bin").text("MD5hash16"), fx::valueOf(data));
    EXPECT_EQ(fx::readFile(downloads("huge.bin")), data);

    // Nor does a reload, or a window opened again, finish it again.
    Code::QueueLoad = true;
    q->tGui_Action();
    delete Queue::existing();
    queue()->tGui_Action();
    EXPECT_EQ(parWindows(), 1);
    EXPECT_EQ(list()->cell(1, 1), "Yes");
}

// The decoder has finished the file and its hand-over waits for the
// decoder's next tick, while the queue reloads and ticks first: the load
// sees the placing note, but leaves the file to the decoder that holds it.
// The queue's tick finds nothing to finish, since the hand-over has not
// yet recorded anything that would tell it the completion is done.
TEST_F(MissedCompletionTest, AReloadWhileTheDecodersHandOverWaitsLeavesTheFileToIt)
{
    Queue* q = queue();
    // The load stacked the file, its part files being all there; once the
    // decoder has taken it, only the decoder's waiting hand-over tells that
    // the file is in hand.
    ASSERT_EQ(q->DecodeStack, std::deque<QString>{"3-Unknown-0001"});
    Decoder* d = startedDecoder();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(cycle(d, false));
    ASSERT_TRUE(d->CallQueueFileDone);
    ASSERT_TRUE(q->pendingDecodes().isEmpty());
    ASSERT_EQ(fileRow("Unknown-0001").text("MD5hash16"), "none");

    Code::QueueLoad = true;
    q->tGui_Action();  // the reload, and the tick that finishes cut completions
    EXPECT_FALSE(debugLog().contains("Completion cut short"));
    d->tGUI_Action();  // the hand-over
    q->tGui_Action();
    EXPECT_EQ(debugLog().count("Calling Queue.FileDone()."), 1);
    EXPECT_FALSE(debugLog().contains("Finishing the completion of"));
    EXPECT_EQ(parWindows(), 1);
    EXPECT_EQ(rowNames(), (QStringList{"huge.par2", "huge.bin"}));
    EXPECT_EQ(fileRow("huge.bin").text("MD5hash16"), fx::valueOf(data));
    EXPECT_EQ(fileRow("huge.bin").text("Path"), QFileInfo(downloads("huge.bin")).absoluteFilePath());
    EXPECT_EQ(fx::readFile(downloads("huge.bin")), data);
    EXPECT_EQ(QDir(Code::fDownloads.get()).entryList(QDir::Files).size(), 2);
}

// Two rows share the queue name, and a cut left the placing note on both:
// the load takes the completion for each, with no decoder holding it. The
// first one finished records both rows; the second is not finished again.
TEST_F(MissedCompletionTest, ACutCompletionOfANameTwoRowsShareIsFinishedOnce)
{
    addFile(nzb, "Unknown-0001", segments(3, "v", 20000));
    conn.exec("Update NZBFiles Set MD5hash16='none' where Filename='Unknown-0001'");
    decodeAndCut();
    ASSERT_EQ(conn.first("Select count(*) as n from NZBFiles where Path=?",
                         {QFileInfo(downloads("huge.bin")).absoluteFilePath()})
                  .integer("n"),
              2);
    Queue* q = queue();
    ASSERT_EQ(debugLog().count("Completion cut short, to be finished: Unknown-0001"), 2);
    q->tGui_Action();
    EXPECT_EQ(debugLog().count("Finishing the completion of"), 1);
    EXPECT_EQ(parWindows(), 1);
    EXPECT_EQ(rowNames(), (QStringList{"huge.par2", "huge.bin", "Unknown-0001"}));
    // The file stays where the record says.
    EXPECT_EQ(fx::readFile(downloads("huge.bin")), data);
    EXPECT_FALSE(QFile::exists(downloads("Unknown-0001")));
    for (const char* name : {"huge.bin", "Unknown-0001"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fileRow(name).text("MD5hash16"), fx::valueOf(data));
        EXPECT_EQ(fileRow(name).text("Path"), QFileInfo(downloads("huge.bin")).absoluteFilePath());
    }
}

// The decoder places plain files: a link in the Downloads folder, even to
// the very bytes, is never taken for a row's finished file, whether the
// row notes a placing or not.
TEST_F(DecodeTest, ALinkInTheDownloadsFolderIsNeverACutCompletion)
{
    const QByteArray decoded = fx::randomBytes(300, 9);
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString target = elsewhere.filePath("target.bin");
    touch(target, decoded);
    const struct {
        const char* name;
        const char* noted;   // the row's note, "" for none
        const char* linked;  // the name of the link in the Downloads folder
        bool withParts;
    } cases[] = {
        {"nolink.bin", "", "nolink.bin", true},
        {"notelink.bin", "notelink.bin", "notelink.bin", true},
        {"bodylink.bin", "body-link.bin", "body-link.bin", false},
    };
    const qint64 nzb = addNzb("n.nzb");
    for (const auto& c : cases) {
        const qint64 id = addFile(nzb, c.name, segments(2, c.name));
        const QVariant path = *c.noted ? QVariant(QFileInfo(downloads(c.noted)).absoluteFilePath()) : QVariant();
        conn.exec("Update NZBFiles Set MD5hash16='none', Path=? where ID=?", {path, id});
        if (c.withParts)
            writeParts(c.name, fx::yencArticles(decoded, 2, ""));
        ASSERT_TRUE(QFile::link(target, downloads(c.linked)));
    }
    queue()->tGui_Action();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fileRow(c.name).text("MD5hash16"), "none");
        EXPECT_EQ(partsLeft(c.name, 2), c.withParts ? 2 : 0);
        EXPECT_TRUE(QFileInfo(downloads(c.linked)).isSymLink());
    }
    EXPECT_EQ(fx::readFile(target), decoded);
}
