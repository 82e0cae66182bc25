// The whole road of an NZB file: imported, fetched from a news server over
// two connections, joined and decoded into the Downloads folder.
#include "download/DownloadFixture.h"

#include "decode/DecodeFixtures.h"
#include "import/ImportNZB.h"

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
