#pragma once
// A started application with a queue and news servers in its database, for
// the download window's tests. The queue helpers come from the queue's
// fixture; servers are rows of the Servers table.

#include "download/window/Downloader.h"
#include "platform/Clock.h"
#include "support/FakeClock.h"
#include "platform/NewsSocket.h"
#include "queue/QueueFixture.h"
#include "support/NntpServer.h"
#include "support/Wait.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

class DownloadTest : public QueueTest {
protected:
    void SetUp() override
    {
        QueueTest::SetUp();
        Code::ServerErrorLimit = 5;
        Code::ServerErrorMinutes = 5;
        Code::DebugOn = false;
        Code::StatsOpen = false;
        dialogs().clear();
        desktop().clear();
        // An open decoder window keeps the application from starting one
        // when a file's last part arrives, so part files stay to be looked at.
        decoderHold.setWindowTitle(QStringLiteral("Decoder held by the test"));
        decoderHold.show();
    }

    void TearDown() override
    {
        platform::Clock::setSource(nullptr);
        if (Downloader::isOpen())
            delete Downloader::existing();
        QueueTest::TearDown();
    }

    // A server row; returns its ID.
    qint64 addServer(const QString& name, int connections, const QString& url = QStringLiteral("127.0.0.1"),
                     qint64 port = 119, const QString& ssl = QStringLiteral("off"), const QString& user = QString(),
                     const QString& password = QString(), const QString& setGroup = QStringLiteral("y"),
                     const QString& active = QStringLiteral("y"))
    {
        const qint64 id = ++serverIds;
        conn.exec(QStringLiteral("Insert into Servers (ID, Name, URL, Port, SSL, Username, Password, SetGroup, Active, "
                                 "Connections) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {id, name, url, port, ssl, user, password, setGroup, active, connections});
        return id;
    }
    qint64 addServer(const QString& name, int connections, const NntpServer& server, bool tls = false,
                     const QString& user = QString(), const QString& password = QString(),
                     const QString& setGroup = QStringLiteral("y"))
    {
        return addServer(name, connections, QStringLiteral("127.0.0.1"), server.port(),
                         tls ? QStringLiteral("v3") : QStringLiteral("off"), user, password, setGroup);
    }

    static Downloader* downloader() { return Downloader::instance(); }

    // A part as the queue feeder makes it.
    static PartPtr makePart(const QString& messageID, qint64 number, const QString& filename,
                            const QStringList& groups = {QStringLiteral("alt.binaries.test")}, double bytes = 100)
    {
        auto p = std::make_shared<Part>();
        p->MessageID = messageID;
        p->Number = number;
        p->Filename = filename;
        p->Bytes = bytes;
        p->aGroups = groups;
        return p;
    }
    // Gives connection i a part as the download feeder does.
    static void give(Downloader* d, int i, const PartPtr& p)
    {
        Code::aActiveParts.add(p->MessageID);
        d->aServers[i]->aStack.push_front(p);
    }
    // Opens connection i as Start does, without the rest of a run.
    static void open(Downloader* d, int i)
    {
        Code::Downloading = true;
        d->pbStart->setEnabled(false);
        d->configureSocket(i);
        d->aServers[i]->State = QStringLiteral("Connecting");
        d->SetDeadline(i);
        d->tScan[i]->start();
        d->News[i]->connectToServer();
    }
    static QString partPath(const QString& name) { return Code::fParts.get() + QStringLiteral("/") + name; }
    static QByteArray fileBytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Polls run every 50 ms instead of every second.
    static void quickPolls(Downloader* d)
    {
        for (QTimer* t : d->tScan)
            t->setInterval(50);
    }
    // The article of a yEnc post as a server keeps it.
    static QByteArray yencBody(const QString& name, const QByteArray& data = "abc")
    {
        return "=ybegin line=128 size=" + QByteArray::number(data.size()) + " name=" + name.toUtf8() + "\r\n" + data
            + "\r\n=yend size=" + QByteArray::number(data.size()) + "\r\n";
    }

    qint64 serverIds = 0;
    QWidget decoderHold;
};
