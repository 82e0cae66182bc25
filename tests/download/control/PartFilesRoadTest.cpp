// A file that comes back under a name an earlier file had, whose part files
// are still in the Parts folder: it is fetched and decoded from its own
// articles, through the queue, a news server and the decoder.
#include "download/DownloadFixture.h"

#include "decode/DecodeFixtures.h"
#include "hold/Hold.h"
#include "import/ImportNZB.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class PartFilesRoad : public DownloadTest {
protected:
    void SetUp() override
    {
        DownloadTest::SetUp();
        decoderHold.close();  // the decoders are wanted
    }
    void TearDown() override
    {
        if (Hold::isOpen())
            delete Hold::existing();
        DownloadTest::TearDown();
    }

    // The body of an article as a server keeps it: the fixture's headers
    // and closing dot line taken off.
    static QByteArray serverBody(const QByteArray& article)
    {
        const qsizetype start = article.indexOf("\r\n\r\n") + 4;
        return article.mid(start, article.size() - start - 3);
    }

    // An NZB file of one posted file of two articles, "<prefix>1@test" and
    // "<prefix>2@test".
    QString writeNzb(const QString& name, const QByteArray& subject, const QByteArray& prefix)
    {
        QByteArray segments;
        for (int k = 1; k <= 2; ++k)
            segments += "<segment bytes=\"100000\" number=\"" + QByteArray::number(k) + "\">" + prefix
                + QByteArray::number(k) + "@test</segment>";
        const QString path = dir.path() + "/" + name;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">"
                "<file poster=\"p\" date=\"1\" subject=\"" + subject + "\"><groups><group>alt.binaries.test</group>"
                "</groups><segments>" + segments + "</segments></file></nzb>\n");
        return path;
    }
    static void serve(NntpServer& server, const QByteArray& prefix, const std::vector<QByteArray>& articles, int upTo)
    {
        for (int k = 1; k <= upTo; ++k)
            server.addArticle(prefix + QByteArray::number(k) + "@test", serverBody(articles[size_t(k - 1)]));
    }
    static bool import(const QString& nzb)
    {
        queue()->OpenDocumentEvent(nzb);
        if (!waitUntil([] { return !ImportNZB::isOpen(); }, 10000))
            return false;
        queue()->tGui_Action();
        return true;
    }
    // A run of the Downloader until it ends by itself.
    static bool run()
    {
        Downloader* d = downloader();
        queue()->tFeed->setInterval(20);
        quickPolls(d);
        d->pbStart_Action();
        d->tFeed->setInterval(20);
        return waitUntil([] { return !Code::Downloading; }, 30000);
    }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(PartFilesRoad, AFileUnderAnEarlierFilesNameIsMadeOfItsOwnArticles)
{
    enum class Gone { Clear, ClearAll, HoldClear, SameNzbAgain };
    struct Case {
        const char* label;
        QByteArray subject;
        QByteArray bodyName;
        QString finalName;
        Gone gone;
    };
    const std::vector<Case> cases{
        {"cleared", "Sample [1/1] - &quot;sample.mkv&quot; yEnc (1/2)", "sample.mkv", "sample.mkv", Gone::Clear},
        // Clear All numbers nameless files from 1 again.
        {"nameless", "no name here (1/2)", "", "Unknown-0001", Gone::ClearAll},
        {"held", "Clip [1/1] - &quot;clip.avi&quot; yEnc (1/2)", "clip.avi", "clip.avi", Gone::HoldClear},
        // The same NZB after Clear: its saved part is its own and is kept.
        {"again", "Again [1/1] - &quot;again.mkv&quot; yEnc (1/2)", "again.mkv", "again.mkv", Gone::SameNzbAgain},
    };
    NntpServer server;
    ASSERT_TRUE(server.start());
    addServer("News", 2, server);
    Code::NoServers = false;
    unsigned seed = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (list()->rowCount() > 0)
            queue()->pbClearAll_Action();  // the finished file of the case before
        const QByteArray earlierData = fx::randomBytes(150000, ++seed);
        const QByteArray laterData = fx::randomBytes(150000, ++seed);
        const std::vector<QByteArray> earlier = fx::yencArticles(earlierData, 2, c.bodyName);
        const std::vector<QByteArray> later = fx::yencArticles(laterData, 2, c.bodyName);
        const QByteArray earlierIds = QByteArray(c.label) + "-old";
        const QByteArray laterIds = QByteArray(c.label) + "-new";

        // The earlier file gets its first article; the second is missing.
        serve(server, earlierIds, earlier, 1);
        const QString first = writeNzb(QString(c.label) + "-first.nzb", c.subject, earlierIds);
        ASSERT_TRUE(import(first));
        ASSERT_EQ(rowNames(), QStringList{c.finalName});
        ASSERT_TRUE(run()) << debugLog().toStdString();
        ASSERT_TRUE(QFile::exists(partPath(c.finalName + "-p00001.txt")));
        ASSERT_FALSE(QFile::exists(Code::fDownloads.get() + "/" + c.finalName));

        switch (c.gone) {
        case Gone::Clear:
        case Gone::SameNzbAgain:
            list()->setSelected(0, true);
            queue()->pbClear_Action();
            break;
        case Gone::ClearAll:
            queue()->pbClearAll_Action();
            break;
        case Gone::HoldClear:
            list()->setSelected(0, true);
            Hold::instance()->pbMoveFromQueue_Action();
            ASSERT_EQ(Hold::instance()->List->rowCount(), 1);
            Hold::instance()->List->setSelected(0, true);
            Hold::instance()->pbClear_Action();
            break;
        }
        ASSERT_EQ(list()->rowCount(), 0);
        ASSERT_TRUE(QFile::exists(partPath(c.finalName + "-p00001.txt")));  // the part files stay

        // The later file, all of it on the server.
        serve(server, earlierIds, earlier, 2);
        serve(server, laterIds, later, 2);
        const bool again = c.gone == Gone::SameNzbAgain;
        ASSERT_TRUE(import(again ? first : writeNzb(QString(c.label) + "-second.nzb", c.subject, laterIds)));
        ASSERT_EQ(rowNames(), QStringList{c.finalName});
        ASSERT_TRUE(run()) << debugLog().toStdString();
        const QString finished = Code::fDownloads.get() + "/" + c.finalName;
        // Placed, and its part files gone with it.
        const QString firstPart = partPath(c.finalName + "-p00001.txt");
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(finished) && !QFile::exists(firstPart); }, 20000))
            << debugLog().toStdString();
        EXPECT_EQ(fx::readFile(finished), again ? earlierData : laterData);
        // The earlier file's saved article is fetched once, in its own run only.
        EXPECT_EQ(server.commands.count("ARTICLE <" + earlierIds + "1@test>"), 1);
        if (!again) {
            EXPECT_EQ(server.commands.count("ARTICLE <" + laterIds + "1@test>"), 1);
        }
    }
}
