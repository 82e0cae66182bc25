// The whole road of an NZB file: imported, fetched from a news server over
// two connections, joined and decoded into the Downloads folder.
#include "download/DownloadFixture.h"

#include "decode/DecodeFixtures.h"
#include "hold/Hold.h"
#include "import/ImportNZB.h"
#include "postprocess/move/MoveJob.h"
#include "postprocess/move/Mover.h"
#include "postprocess/par/Par.h"
#include "support/AppFixture.h"

#include <QApplication>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class Road : public DownloadTest {
protected:
    void SetUp() override
    {
        DownloadTest::SetUp();
        // Here the decoders are wanted.
        decoderHold.close();
    }
    void TearDown() override
    {
        if (Hold::isOpen())
            delete Hold::existing();
        DownloadTest::TearDown();
    }
};

// The body of a part file as a server keeps it: the headers and the
// closing dot line of the fixture's article taken off.
QByteArray serverBody(const QByteArray& article)
{
    const qsizetype start = article.indexOf("\r\n\r\n") + 4;
    return article.mid(start, article.size() - start - 3);
}

}  // namespace

TEST_F(Road, AnImportedFileIsFetchedAndDecodedIntoTheDownloadsFolder)
{
    // Random data: many yEnc lines start with "." and must come through
    // dot-stuffing unharmed.
    const QByteArray data = fx::randomBytes(300000, 7);
    const std::vector<QByteArray> articles = fx::yencArticles(data, 3, "holiday.mkv");
    NntpServer server;
    ASSERT_TRUE(server.start());
    QByteArray segments;
    for (int k = 1; k <= 3; ++k) {
        const QString id = QStringLiteral("holiday%1@test").arg(k);
        server.addArticle(id, serverBody(articles[size_t(k - 1)]));
        segments += "<segment bytes=\"100000\" number=\"" + QByteArray::number(k) + "\">" + id.toUtf8() + "</segment>";
    }
    addServer("News", 2, server);
    Code::NoServers = false;

    QTemporaryDir dir;
    const QString nzb = dir.path() + "/holiday.nzb";
    {
        QFile f(nzb);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">"
                "<file poster=\"p\" date=\"1\" subject=\"Holiday [1/1] - &quot;holiday.mkv&quot; yEnc (1/3)\">"
                "<groups><group>alt.binaries.test</group></groups><segments>"
                + segments + "</segments></file></nzb>\n");
    }
    Queue* q = queue();
    q->OpenDocumentEvent(nzb);
    ASSERT_TRUE(waitUntil([] { return !ImportNZB::isOpen(); }, 10000));
    q->tGui_Action();
    ASSERT_EQ(list()->rowCount(), 1);
    EXPECT_EQ(list()->cell(0, 0), "holiday.mkv");

    Downloader* d = downloader();
    q->tFeed->setInterval(20);
    quickPolls(d);
    d->pbStart_Action();
    d->tFeed->setInterval(20);

    const QString finished = Code::fDownloads.get() + "/holiday.mkv";
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(finished) && !Code::Downloading; }, 30000))
        << debugLog().toStdString();
    ASSERT_TRUE(waitUntil([&] { return QDir(Code::fParts.get()).entryList(QDir::Files).isEmpty(); }, 10000));
    EXPECT_EQ(fx::readFile(finished), data);
    EXPECT_EQ(server.commands.count("ARTICLE <holiday2@test>"), 1);
}

// A held file keeps its name and its saved articles. A different file of
// that name, imported while the first is held, gets a name of its own: it
// is fetched whole from the server, not joined from the held file's part
// file, and the held file can come back without two queued files sharing
// one name.
TEST_F(Road, AFileImportedUnderAHeldNameComesDownWholeUnderANameOfItsOwn)
{
    const QByteArray heldData = fx::randomBytes(120000, 11);
    const QByteArray newData = fx::randomBytes(120000, 12);
    const std::vector<QByteArray> heldArticles = fx::yencArticles(heldData, 2, "clash.avi");
    const std::vector<QByteArray> newArticles = fx::yencArticles(newData, 2, "clash.avi");
    NntpServer server;
    ASSERT_TRUE(server.start());
    QByteArray segments;
    for (int k = 1; k <= 2; ++k) {
        const QString id = QStringLiteral("new%1@test").arg(k);
        server.addArticle(id, serverBody(newArticles[size_t(k - 1)]));
        segments += "<segment bytes=\"60000\" number=\"" + QByteArray::number(k) + "\">" + id.toUtf8() + "</segment>";
    }
    addServer("News", 2, server);
    Code::NoServers = false;

    // clash.avi has its first article saved; the user moves it to the hold.
    const qint64 oldNzb = addNzb("old.nzb");
    addFile(oldNzb, "clash.avi", {{1, 60000, "held1@test"}, {2, 60000, "held2@test"}});
    const QString heldPart = Code::fParts.get() + "/clash.avi-p00001.txt";
    touch(heldPart, heldArticles[0]);
    Queue* q = queue();
    q->Load();
    Downloader::instance()->pbStart->setEnabled(true);
    list()->setSelected(0, true);
    Hold::instance()->pbMoveFromQueue->click();
    ASSERT_EQ(Hold::instance()->List->rowCount(), 1);
    ASSERT_EQ(list()->rowCount(), 0);

    QTemporaryDir dir;
    const QString nzb = dir.path() + "/other.nzb";
    {
        QFile f(nzb);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">"
                "<file poster=\"p\" date=\"1\" subject=\"Other [1/1] - &quot;clash.avi&quot; yEnc (1/2)\">"
                "<groups><group>alt.binaries.test</group></groups><segments>"
                + segments + "</segments></file></nzb>\n");
    }
    q->OpenDocumentEvent(nzb);
    ASSERT_TRUE(waitUntil([] { return !ImportNZB::isOpen(); }, 10000));
    q->tGui_Action();
    ASSERT_EQ(list()->rowCount(), 1);
    EXPECT_NE(list()->cell(0, 0).toCaseFolded(), "clash.avi");

    Downloader* d = downloader();
    q->tFeed->setInterval(20);
    quickPolls(d);
    d->pbStart_Action();
    d->tFeed->setInterval(20);
    ASSERT_TRUE(waitUntil([&] { return list()->cell(0, 1) == "Yes" && !Code::Downloading; }, 30000))
        << debugLog().toStdString();

    // Downloads holds the new file, byte for byte, under its row's name.
    const QString name = conn.first("Select Filename from NZBFiles").text("Filename");
    EXPECT_NE(name.toCaseFolded(), "clash.avi");
    EXPECT_EQ(QDir(Code::fDownloads.get()).entryList(QDir::Files), QStringList{name});
    EXPECT_EQ(fx::readFile(Code::fDownloads.get() + "/" + name), newData);
    EXPECT_EQ(server.commands.count("ARTICLE <new1@test>"), 1);
    // The held file's saved article is still its own.
    EXPECT_EQ(fx::readFile(heldPart), heldArticles[0]);

    // Back in the queue, the two files keep two names.
    Downloader::instance()->pbStart->setEnabled(true);
    Hold::instance()->List->setSelected(0, true);
    Hold::instance()->pbMoveToQueue->click();
    QStringList folded;
    for (const db::Row& r : conn.query("Select Filename from NZBFiles"))
        folded << r.text("Filename").toCaseFolded();
    EXPECT_EQ(folded.size(), 2);
    folded.removeDuplicates();
    EXPECT_EQ(folded.size(), 2);
}

namespace {

// Where a finished file goes after its run: the user (or the delete policy
// after a good repair and extraction) removes it, or a move job takes it.
enum class Away { Removed, MovedByAMoveJob };

void PrintTo(Away a, std::ostream* os) { *os << (a == Away::Removed ? "Removed" : "MovedByAMoveJob"); }

// Files fetched to the end, then taken out of the Downloads folder.
class FinishedFiles : public Road {
protected:
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<Mover*>(w))
                delete m;
        if (MoveJob::isOpen())
            delete MoveJob::existing();
        endToolWindows();
        Road::TearDown();
    }
    // Puts a file's articles on the server; the file's segments.
    static std::vector<Segment> post(NntpServer& server, const QByteArray& data, const QString& name)
    {
        const std::vector<QByteArray> articles = fx::yencArticles(data, 2, name.toUtf8());
        std::vector<Segment> segs;
        for (int k = 1; k <= 2; ++k) {
            const QString id = name + QString::number(k) + "@test";
            server.addArticle(id, serverBody(articles[size_t(k - 1)]));
            segs.push_back({k, data.size() / 2, id});
        }
        return segs;
    }
    void runToTheEnd(Downloader* d, const QString& name)
    {
        d->pbStart_Action();
        d->tFeed->setInterval(20);
        ASSERT_TRUE(waitUntil([&] {
            return !Code::Downloading && conn.first("Select MD5hash16 from NZBFiles where Filename=?", {name})
                                                 .text("MD5hash16") .contains('-');
        }, 30000)) << debugLog().toStdString();
    }
};

class FinishedFileAway : public FinishedFiles, public ::testing::WithParamInterface<Away> {};

}  // namespace

// A file its completion recorded done stays done when it leaves the
// Downloads folder: the next Start, for another file, fetches and decodes
// nothing of it again, and every load shows it done.
TEST_P(FinishedFileAway, IsNotFetchedAgainAtTheNextStart)
{
    const QByteArray first = fx::randomBytes(40000, 21);
    const QByteArray second = fx::randomBytes(40000, 22);
    NntpServer server;
    ASSERT_TRUE(server.start());
    const std::vector<Segment> firstSegs = post(server, first, "first.mkv");
    const std::vector<Segment> secondSegs = post(server, second, "second.mkv");
    addServer("News", 2, server);
    Code::NoServers = false;
    const qint64 nzb = addNzb("n.nzb");
    const qint64 firstID = addFile(nzb, "first.mkv", firstSegs);

    const QString shelf = testHome() + "/shelf";
    ASSERT_TRUE(QDir().mkpath(shelf));
    if (GetParam() == Away::MovedByAMoveJob) {
        conn.exec("Insert into MoveJob (Name, Path, State) values ('shelf', ?, 'Waiting')", {shelf});
        conn.exec("Insert into MoveJobFiles (MoveJobID, Name, NZBFilesID) values (?, 'first.mkv', ?)",
                  {conn.lastInsertId(), firstID});
        MoveJob::instance();
    }
    Queue* q = queue();
    q->tFeed->setInterval(20);
    Downloader* d = downloader();
    quickPolls(d);
    ASSERT_NO_FATAL_FAILURE(runToTheEnd(d, "first.mkv"));
    const QString finished = Code::fDownloads.get() + "/first.mkv";
    if (GetParam() == Away::MovedByAMoveJob) {
        ASSERT_TRUE(waitUntil([&] { return conn.first("Select State from MoveJob").text("State") == "Done"; }, 20000))
            << debugLog().toStdString();
        EXPECT_EQ(fx::readFile(shelf + "/first.mkv"), first);
    } else {
        EXPECT_EQ(fx::readFile(finished), first);
        ASSERT_TRUE(QFile::remove(finished));
    }
    ASSERT_FALSE(QFile::exists(finished));
    const QString recorded = conn.first("Select MD5hash16 from NZBFiles where ID=?", {firstID}).text("MD5hash16");
    EXPECT_EQ(recorded, fx::valueOf(first));

    // Another file queued; the finished one shows done at the load.
    addFile(nzb, "second.mkv", secondSegs);
    q->Load();
    ASSERT_EQ(rowNames(), (QStringList{"first.mkv", "second.mkv"}));
    EXPECT_EQ(list()->cell(0, 1), "Yes");
    EXPECT_EQ(list()->cell(0, 3), "2");
    EXPECT_EQ(list()->cell(0, QueueList::kBytesDone), list()->cell(0, QueueList::kTotalBytes));

    ASSERT_NO_FATAL_FAILURE(runToTheEnd(d, "second.mkv"));
    EXPECT_EQ(fx::readFile(Code::fDownloads.get() + "/second.mkv"), second);
    for (int k = 1; k <= 2; ++k) {
        EXPECT_EQ(server.commands.count(QStringLiteral("ARTICLE <first.mkv%1@test>").arg(k).toUtf8()), 1) << k;
        EXPECT_EQ(server.commands.count(QStringLiteral("ARTICLE <second.mkv%1@test>").arg(k).toUtf8()), 1) << k;
    }
    // Nothing of the first file came back, in Downloads or in Parts.
    ASSERT_TRUE(waitUntil([&] { return QDir(Code::fParts.get()).entryList(QDir::Files).isEmpty(); }, 10000));
    EXPECT_EQ(QDir(Code::fDownloads.get()).entryList(QDir::Files), QStringList{"second.mkv"});
    EXPECT_EQ(conn.first("Select MD5hash16 from NZBFiles where ID=?", {firstID}).text("MD5hash16"), recorded);

    q->Load();
    EXPECT_EQ(list()->cell(0, 1), "Yes");
    EXPECT_EQ(list()->cell(0, 3), "2");
    EXPECT_EQ(list()->cell(1, 1), "Yes");
}

INSTANTIATE_TEST_SUITE_P(Ways, FinishedFileAway, ::testing::Values(Away::Removed, Away::MovedByAMoveJob),
                         [](const ::testing::TestParamInfo<Away>& info) {
                             return std::string(info.param == Away::Removed ? "Removed" : "MovedByAMoveJob");
                         });

// A release repaired after its run, whose PAR2 file the window's removal
// pass deleted under the delete policy: the next Start, for another
// release, fetches nothing of it again and starts no repair of it again;
// the other release, with no PAR2 set of its own, ends with the Downloads
// folder opened; every load shows the first release done.
TEST_F(FinishedFiles, ARepairedReleaseIsNotFetchedAgainAfterThePolicyDeletedItsPar2File)
{
    Code::DeleteWhenDone = "delete";
    Code::ParJobRunning = false;
    // par2 as it repairs the set: the damaged file moved aside to ".1", the
    // repaired one in its place.
    Code::fParApp = testHome() + "/par2";
    {
        QFile tool(Code::fParApp);
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/sh\ncd \"$(dirname \"$2\")\" && cp rel.bin rel.bin.1\n"
                   "printf 'Loading \"rel.par2\".\nVerifying source files:\n"
                   "Target: \"rel.bin\" - damaged. Found 1 of 2 data blocks.\nRepair complete.\n'\n");
        tool.close();
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray data = fx::randomBytes(40000, 31);
    const QByteArray index = fx::randomBytes(4000, 32);
    const QByteArray other = fx::randomBytes(40000, 33);
    NntpServer server;
    ASSERT_TRUE(server.start());
    const std::vector<Segment> dataSegs = post(server, data, "rel.bin");
    const std::vector<Segment> indexSegs = post(server, index, "rel.par2");
    const std::vector<Segment> otherSegs = post(server, other, "other.mkv");
    addServer("News", 2, server);
    Code::NoServers = false;
    const qint64 release = addNzb("rel.nzb");
    addFile(release, "rel.bin", dataSegs);
    addFile(release, "rel.par2", indexSegs);

    Queue* q = queue();
    q->tFeed->setInterval(20);
    Downloader* d = downloader();
    quickPolls(d);
    ASSERT_NO_FATAL_FAILURE(runToTheEnd(d, "rel.par2"));
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<Par*> pars = fx::windowsOf<Par>();
        return pars.size() == 1 && pars[0]->tDeleteFiles->isActive();
    }, 20000)) << debugLog().toStdString();
    Par* par = fx::windowsOf<Par>().front();
    EXPECT_EQ(par->stStatus->text(), "Repair complete.");
    const QString downloads = Code::fDownloads.get();
    ASSERT_TRUE(QFile::exists(downloads + "/rel.bin.1"));
    par->tDeleteFiles_Action();
    EXPECT_EQ(QDir(downloads).entryList(QDir::Files), QStringList{"rel.bin"});
    EXPECT_EQ(fx::readFile(downloads + "/rel.bin"), data);
    EXPECT_EQ(desktop().folders, QStringList{downloads});
    delete par;

    // Another release queued; the first shows done at the load.
    const qint64 later = addNzb("other.nzb");
    addFile(later, "other.mkv", otherSegs);
    q->Load();
    ASSERT_EQ(rowNames(), (QStringList{"rel.bin", "rel.par2", "other.mkv"}));
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(list()->cell(r, 1), "Yes") << r;
        EXPECT_EQ(list()->cell(r, 3), "2") << r;
    }

    ASSERT_NO_FATAL_FAILURE(runToTheEnd(d, "other.mkv"));
    ASSERT_TRUE(waitUntil([&] { return desktop().folders.size() == 2; }, 10000)) << debugLog().toStdString();
    EXPECT_TRUE(fx::windowsOf<Par>().empty());
    for (const char* name : {"rel.bin", "rel.par2", "other.mkv"})
        for (int k = 1; k <= 2; ++k)
            EXPECT_EQ(server.commands.count(QStringLiteral("ARTICLE <%1%2@test>").arg(name).arg(k).toUtf8()), 1)
                << name << k;
    ASSERT_TRUE(waitUntil([&] { return QDir(Code::fParts.get()).entryList(QDir::Files).isEmpty(); }, 10000));
    EXPECT_EQ(QDir(downloads).entryList(QDir::Files, QDir::Name), (QStringList{"other.mkv", "rel.bin"}));

    q->Load();
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(list()->cell(r, 1), "Yes") << r;
}
