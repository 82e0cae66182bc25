// Times the Check Files window on a large queue: the loading of the check
// list (one existence test per article), and the bookkeeping of a whole
// check (taking the next free article, booking results, handing articles
// to the other server) with the servers' answers made up on the spot, so
// that only the window's own work is measured. Prints the figures.
//
//   bench_check_files [files=2000] [partsPerFile=50]

#include "BenchSupport.h"
#include "check/CheckFiles.h"
#include "core/Code.h"
#include "core/PartFile.h"
#include "db/Database.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>

#include <cstdio>
#include <stdexcept>
#include <utility>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const int perFile = argc > 2 ? std::max(2, std::atoi(argv[2])) : 50;

    // Read into the settings row that the new database is seeded with.
    Code::ColWidthsCheckFiles = QStringLiteral("287,89,152,89");
    const bench::DataFolder home;

    // Every file has its first half of parts on disk; two servers of four
    // connections each, on loopback, that take the connections and never
    // answer (the made-up answers come before any socket event is looked
    // at), so that nothing leaves the machine, not even a name lookup.
    // The check tells servers apart by their address.
    QTcpServer alpha, beta;
    for (const auto& [server, address] : {std::pair{&alpha, "127.0.0.1"}, std::pair{&beta, "127.0.0.2"}}) {
        if (!server->listen(QHostAddress(QString::fromLatin1(address)))) {
            std::fprintf(stderr, "cannot listen on %s: %s\n", address, qPrintable(server->errorString()));
            return 1;
        }
    }
    std::printf("building %d queued files of %d parts, half of them on disk ...\n", files, perFile);
    {
        db::Database conn;
        conn.open(Code::fGlobalDB);
        db::Transaction t(conn);
        auto insert = conn.prepare(QStringLiteral(
            "Insert into NZBFiles (Filename, TotalParts, Parts, Groups, TheOrder) values (?, ?, ?, 'alt.binaries.test', ?)"));
        for (int f = 0; f < files; ++f) {
            const QString name = QStringLiteral("Release.2024.part%1.rar").arg(f, 5, 10, QLatin1Char('0'));
            QStringList entries;
            for (int p = 1; p <= perFile; ++p) {
                const QString id = QStringLiteral("%1.%2@news.example").arg(name).arg(p);
                entries << QStringLiteral("%1-384000-%2").arg(p).arg(id);
                if (p <= perFile / 2) {
                    // Saved as a run saves it: the server's status line and
                    // the headers name the article.
                    const QByteArray article = "220 0 <" + id.toLatin1() + "> article\r\nSubject: " + name.toLatin1()
                        + "\r\nMessage-ID: <" + id.toLatin1() + ">\r\n\r\n=ybegin part=1 line=128 size=1 name="
                        + name.toLatin1() + "\r\n.\r\n";
                    QFile part(Code::fParts.get() + QLatin1Char('/') + PartFile::Name(name, p));
                    if (!part.open(QIODevice::WriteOnly) || part.write(article) != article.size())
                        throw std::runtime_error("can't write a part file");
                }
            }
            insert->reset();
            insert->bindAll({name, perFile, entries.join(QLatin1Char('\t')), f});
            insert->step();
        }
        for (const QTcpServer* server : {&alpha, &beta})
            conn.exec(QStringLiteral("Insert into Servers (Name, URL, Port, Connections, SetGroup, Active) "
                                     "values (?, ?, ?, 4, 'y', 'y')"),
                      {server == &alpha ? QStringLiteral("Alpha") : QStringLiteral("Beta"),
                       server->serverAddress().toString(), server->serverPort()});
        t.commit();
    }

    CheckFiles* w = CheckFiles::instance();
    w->LoadTimer->stop();
    QElapsedTimer timer;
    timer.start();
    w->LoadTimer_Action();
    const double loadMs = timer.nsecsElapsed() / 1e6;
    const qint64 expected = qint64(files) * (perFile - perFile / 2);
    if (w->TotalParts != expected) {
        std::fprintf(stderr, "unexpected load: %lld articles\n", static_cast<long long>(w->TotalParts));
        return 1;
    }

    // The first server lacks every article with an odd number; the second
    // has them all.
    timer.restart();
    for (qint64 i = 0; i <= w->iServers; ++i)
        w->GetNext(i);
    qint64 answers = 0;
    for (bool busy = true; busy;) {
        busy = false;
        for (qint64 i = 0; i <= w->iServers; ++i) {
            const Part2Ptr part = w->aParts[static_cast<size_t>(i)];
            if (part->Stamp != QString::number(i) || part->Found || part->Missing)
                continue;
            busy = true;
            ++answers;
            if (i < 4 && part->Number % 2 == 1) {
                part->ServerErrors << w->aServers[static_cast<size_t>(i)]->URL;
                w->UpdatePart(i);
            } else {
                w->FlagPartDone(i);
            }
        }
    }
    const double checkMs = timer.nsecsElapsed() / 1e6;
    if (w->TotalFound != expected || !w->Finished()) {
        std::fprintf(stderr, "unexpected check: %lld found, finished %d\n", static_cast<long long>(w->TotalFound),
                     int(w->Finished()));
        return 1;
    }
    std::printf("loading the check list (%d files, %lld articles to check, %lld on disk): %.1f ms\n", files,
                static_cast<long long>(expected), static_cast<long long>(qint64(files) * (perFile / 2)), loadMs);
    std::printf("bookkeeping of the whole check (%lld answers over 8 connections):       %.1f ms (%.2f us per answer)\n",
                static_cast<long long>(answers), checkMs, checkMs * 1000 / double(answers));
    delete w;
    return 0;
}
